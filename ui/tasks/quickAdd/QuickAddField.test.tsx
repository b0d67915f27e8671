import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { addDays, formatShortDate } from '../../core/dateKeys';
import { readErrorLog } from '../../core/errorLog';
import { normalizeProject, type Project } from '../../core/records';
import type { ParsedTask } from '../../core/serviceClient';
import { httpError } from '../../core/serviceError';
import { QuickAddField, type QuickAddFieldProps } from './QuickAddField';

const TODAY = '2026-03-27';
const PROJECTS: Project[] = [
  normalizeProject({ id: 'home', name: 'Home', status: 'ACTIVE' }),
  normalizeProject({ id: 'web', name: 'Website', status: 'ACTIVE' }),
  normalizeProject({ id: 'old', name: 'Archive', status: 'COMPLETED' }),
];

function setup(over: Partial<QuickAddFieldProps> = {}) {
  const props: QuickAddFieldProps = {
    projects: PROJECTS,
    defaultProjectId: 'home',
    recentProjectIds: [],
    onCreate: vi.fn(async () => {}),
    onDefaultProjectChange: vi.fn(),
    onProjectUsed: vi.fn(),
    today: () => TODAY,
    ...over,
  };
  const view = render(<QuickAddField {...props} />);
  const input = screen.getByRole('textbox', { name: 'Add a task' });
  return { props, input, user: userEvent.setup(), view };
}

const preview = () => screen.queryByLabelText('Preview');
const chooser = () => screen.getByRole('button', { name: /^Project: / });

interface Settle {
  onAiParse(text: string): Promise<ParsedTask>;
  resolve(answer: ParsedTask): void;
  reject(failure: unknown): void;
}

/** An AI parse that answers when the test says. */
function deferredParse(): Settle {
  const settle = {} as Settle;
  settle.onAiParse = () =>
    new Promise<ParsedTask>((resolve, reject) => {
      settle.resolve = resolve;
      settle.reject = reject;
    });
  return settle;
}

describe('quick-add field: parsing and adding', () => {
  it('Tab parses into the preview, Enter sends the parse and resets', async () => {
    const { props, input, user } = setup();
    await user.type(input, 'Call the bank tomorrow urgent');
    await user.keyboard('{Tab}');
    expect(preview()).toHaveTextContent(
      `Will add:Call the bank${formatShortDate(addDays(TODAY, 1))}Critical`,
    );
    expect(input).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(props.onCreate).toHaveBeenCalledWith(
      { title: 'Call the bank', dueDate: addDays(TODAY, 1), priority: 'CRITICAL' },
      'home',
    );
    expect(props.onProjectUsed).toHaveBeenCalledWith('home');
    expect(input).toHaveValue('');
    expect(preview()).toBeNull();
    expect(screen.getByRole('status')).toHaveTextContent('Added “Call the bank”');
    await waitFor(() => expect(input).toHaveFocus());
  });

  it('Enter without Tab sends the text verbatim as the title', async () => {
    const { props, input, user } = setup();
    await user.type(input, 'Buy milk tomorrow{Enter}');
    expect(props.onCreate).toHaveBeenCalledWith({ title: 'Buy milk tomorrow' }, 'home');
  });

  it('shows Today for today and drops the parse on any edit', async () => {
    const { input, user } = setup();
    await user.type(input, 'Pay rent today{Tab}');
    expect(preview()).toHaveTextContent('Will add:Pay rentToday');
    await user.type(input, '!');
    expect(preview()).toBeNull();
  });

  it('keeps the text and shows the failure, or the fallback sentence', async () => {
    const onCreate = vi
      .fn()
      .mockRejectedValueOnce(httpError(400, '{"error":"Title is too long."}'))
      .mockRejectedValueOnce({})
      .mockRejectedValueOnce(new TypeError('http.fetch: error sending request (os error 111)'));
    const { input, user } = setup({ onCreate });
    await user.type(input, 'Something{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Title is too long.');
    expect(input).toHaveValue('Something');
    await user.keyboard('{Enter}');
    await waitFor(() =>
      expect(screen.getByRole('alert')).toHaveTextContent('Could not add that task.'),
    );
    // The technical text is for the error log, not the user.
    await user.keyboard('{Enter}');
    await waitFor(() =>
      expect(screen.getByRole('alert')).toHaveTextContent(
        'Connection error. Please check your network and try again.',
      ),
    );
    expect(input).toHaveValue('Something');
    expect(readErrorLog()[0]?.message).toBe(
      'TypeError: http.fetch: error sending request (os error 111)',
    );
  });

  it('shows the own message of a failure that is not the service’s', async () => {
    const onCreate = vi.fn().mockRejectedValueOnce(new Error('The task store is closed.'));
    const { input, user } = setup({ onCreate });
    await user.type(input, 'Something{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('The task store is closed.');
    expect(input).toHaveValue('Something');
  });

  it('asks for a project when there is none to add to', async () => {
    const { props, input, user } = setup({ projects: [], defaultProjectId: null });
    await user.type(input, 'Orphan{Enter}');
    expect(screen.getByRole('alert')).toHaveTextContent('Pick a project first.');
    expect(props.onCreate).not.toHaveBeenCalled();
  });

  it('Escape clears the text, parse and error', async () => {
    const { input, user } = setup({ projects: [], defaultProjectId: null });
    await user.type(input, 'x tomorrow{Tab}{Enter}');
    expect(screen.getByRole('alert')).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(input).toHaveValue('');
    expect(preview()).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('the "added" line goes after 2,500 ms', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { input } = setup();
      fireEvent.change(input, { target: { value: 'Quick one' } });
      fireEvent.keyDown(input, { key: 'Enter' });
      expect(await screen.findByText('Added “Quick one”')).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(2_400));
      expect(screen.getByText('Added “Quick one”')).toBeInTheDocument();
      act(() => vi.advanceTimersByTime(200));
      expect(screen.queryByText('Added “Quick one”')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('quick-add field: projects', () => {
  it('targets the default project over one named in the text', async () => {
    const { input, user } = setup();
    await user.type(input, 'update website copy{Tab}');
    expect(chooser()).toHaveAccessibleName('Project: Home');
    expect(screen.queryByText('auto')).toBeNull();
  });

  it('without a default, the named project is targeted and marked auto', async () => {
    const { props, input, user } = setup({ defaultProjectId: null });
    await user.type(input, 'update website copy{Tab}');
    expect(chooser()).toHaveAccessibleName('Project: Website');
    expect(screen.getByText('auto')).toHaveAttribute('title', 'Picked from your text');
    await user.keyboard('{Enter}');
    expect(props.onCreate).toHaveBeenCalledWith(expect.anything(), 'web');
  });

  it('picking a project makes it the default and the target', async () => {
    const { props, input, user } = setup();
    await user.click(chooser());
    await user.click(screen.getByRole('option', { name: 'Website' }));
    expect(props.onDefaultProjectChange).toHaveBeenCalledWith(PROJECTS[1]);
    await user.type(input, 'Go{Enter}');
    expect(props.onCreate).toHaveBeenCalledWith({ title: 'Go' }, 'web');
  });

  it('a remembered default no longer listed asks to pick a project', () => {
    setup({ defaultProjectId: 'gone' });
    expect(screen.getByText('Pick a project to add to.')).toBeInTheDocument();
    expect(chooser()).toHaveAccessibleName('Project: Select a project');
  });

  it('follows the context project when it changes', async () => {
    const { props, view, input, user } = setup({ contextProjectId: 'web' });
    expect(chooser()).toHaveAccessibleName('Project: Website');
    view.rerender(<QuickAddField {...props} contextProjectId={null} />);
    expect(chooser()).toHaveAccessibleName('Project: Home');
    await user.type(input, 'Go{Enter}');
    expect(props.onCreate).toHaveBeenCalledWith({ title: 'Go' }, 'home');
  });

  // "Archive" is completed: nothing the text says may send a task there.
  it.each<[string, Partial<QuickAddFieldProps>, (input: HTMLElement) => Promise<void>]>([
    [
      'Tab',
      {},
      async () => {
        await userEvent.keyboard('sort the archive boxes{Tab}{Enter}');
      },
    ],
    [
      'the AI parse',
      {
        onAiParse: async () => ({ title: 'Sort the boxes', suggestedProjectId: 'old' }),
      },
      async (input) => {
        await userEvent.keyboard('sort the archive boxes');
        await userEvent.click(screen.getByRole('button', { name: 'Parse with AI' }));
        await waitFor(() => expect(preview()).toHaveTextContent('Sort the boxes'));
        await userEvent.click(input);
        await userEvent.keyboard('{Enter}');
      },
    ],
    [
      'a paste',
      {},
      async (input) => {
        paste(input, '- sort the archive boxes\n- label them');
        await userEvent.click(screen.getByRole('button', { name: 'Add 2' }));
      },
    ],
  ])('%s never targets a closed project named in the text', async (_, over, run) => {
    const { props, input } = setup({ defaultProjectId: null, ...over });
    await userEvent.click(input);
    await run(input);
    await waitFor(() => expect(props.onCreate).toHaveBeenCalled());
    for (const [, projectId] of vi.mocked(props.onCreate).mock.calls) {
      expect(projectId).toBe('home');
    }
    expect(screen.queryByText('auto')).toBeNull();
  });
});

function paste(input: HTMLElement, text: string) {
  fireEvent.paste(input, { clipboardData: { getData: () => text } });
}

describe('quick-add field: pasting lines', () => {
  it('offers the lines and adds each in its own or the target project', async () => {
    const { props, input, user } = setup();
    paste(input, '- a\n- b for website tomorrow\n- c');
    expect(screen.getByText('Add 3 tasks from your paste?')).toBeInTheDocument();
    expect(input).toHaveValue('');
    await user.click(screen.getByRole('button', { name: 'Add 3' }));
    await waitFor(() => expect(props.onCreate).toHaveBeenCalledTimes(3));
    expect(vi.mocked(props.onCreate).mock.calls).toEqual([
      [{ title: 'A' }, 'home'],
      [{ title: 'B for website', dueDate: addDays(TODAY, 1), suggestedProjectId: 'web' }, 'web'],
      [{ title: 'C' }, 'home'],
    ]);
    expect(screen.getByRole('status')).toHaveTextContent('Added “3 tasks”');
    expect(screen.queryByText(/from your paste/)).toBeNull();
  });

  it('keeps the failed line and those after it on the offer', async () => {
    const onCreate = vi
      .fn()
      .mockResolvedValueOnce({})
      .mockRejectedValueOnce(httpError(502, 'upstream connect error or disconnect/reset'));
    const { user, input } = setup({ onCreate });
    paste(input, '1. one\n2. two\n3. three');
    await user.click(screen.getByRole('button', { name: 'Add 3' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Something went wrong on the server. Please try again in a moment.',
    );
    expect(screen.getByRole('button', { name: 'Add 2' })).toBeInTheDocument();
  });

  it('offers 50 of 60 lines; one line pastes as usual; Cancel drops the offer', async () => {
    const { input, user } = setup();
    paste(input, Array.from({ length: 60 }, (_, i) => `line ${i}`).join('\n'));
    expect(screen.getByText('Add 50 tasks from your paste?')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByText(/from your paste/)).toBeNull();
    const event = new Event('paste', { bubbles: true, cancelable: true });
    Object.assign(event, { clipboardData: { getData: () => 'just one' } });
    input.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('quick-add field: AI parse and ideas', () => {
  it('names the parse button by whether the AI is offered', async () => {
    setup();
    expect(screen.getByRole('button', { name: 'Parse this text' })).toHaveAttribute(
      'title',
      'Pull out the date and priority (Tab)',
    );
    expect(screen.queryByRole('button', { name: 'Save as idea' })).toBeNull();
  });

  it('merges the AI answer and marks it', async () => {
    const onAiParse = vi.fn(async () => ({ title: 'Ring the bank', priority: 'HIGH' as const }));
    const { input, user } = setup({ onAiParse });
    await user.type(input, 'call bank tomorrow');
    await user.click(screen.getByRole('button', { name: 'Parse with AI' }));
    expect(onAiParse).toHaveBeenCalledWith('call bank tomorrow');
    await waitFor(() => expect(preview()).toHaveTextContent('✨ AIRing the bank'));
    expect(preview()).toHaveTextContent('High');
    expect(screen.getByTitle('Parsed with AI')).toBeInTheDocument();
  });

  it('a title-only answer gives the own parse without the mark', async () => {
    const { input, user } = setup({ onAiParse: async () => ({ title: 'Other' }) });
    await user.type(input, 'call bank tomorrow');
    await user.click(screen.getByRole('button', { name: 'Parse with AI' }));
    await waitFor(() => expect(preview()).toHaveTextContent('Will add:Call bank'));
    expect(screen.queryByTitle('Parsed with AI')).toBeNull();
  });

  it('falls back with the notice when the allowance is spent', async () => {
    const spent = httpError(402, '{"code":"aiQuotaExceeded","error":"Daily AI limit reached"}');
    const { input, user } = setup({ onAiParse: () => Promise.reject(spent) });
    await user.type(input, 'call bank tomorrow urgent');
    await user.click(screen.getByRole('button', { name: 'Parse with AI' }));
    expect(
      await screen.findByText("You're out of AI tokens. Showing basic parse."),
    ).toBeInTheDocument();
    expect(preview()).toHaveTextContent('Call bank');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['an answer', (settle: Settle) => settle.resolve({ title: 'Ring the bank', priority: 'HIGH' })],
    ['a failure', (settle: Settle) => settle.reject(httpError(503, ''))],
  ])('%s arriving after the text was edited leaves the new words alone', async (_, end) => {
    const settle = deferredParse();
    const { props, input, user } = setup({ onAiParse: settle.onAiParse });
    await user.type(input, 'call bank');
    await user.click(screen.getByRole('button', { name: 'Parse with AI' }));
    // The field stays editable while the service thinks.
    await user.type(input, ' and the landlord');
    await act(async () => end(settle));
    expect(preview()).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
    await user.keyboard('{Enter}');
    expect(props.onCreate).toHaveBeenCalledWith({ title: 'call bank and the landlord' }, 'home');
  });

  it('an answer arriving after the task was added fills nothing in', async () => {
    const settle = deferredParse();
    const { props, input, user } = setup({ onAiParse: settle.onAiParse });
    await user.type(input, 'call bank');
    await user.click(screen.getByRole('button', { name: 'Parse with AI' }));
    await user.click(input);
    await user.keyboard('{Enter}');
    expect(props.onCreate).toHaveBeenCalledWith({ title: 'call bank' }, 'home');
    await act(async () => settle.resolve({ title: 'Ring the bank', priority: 'HIGH' }));
    expect(preview()).toBeNull();
    expect(input).toHaveValue('');
  });

  it('saves an idea, and words a service failure as its own sentence', async () => {
    const onCaptureIdea = vi
      .fn()
      .mockResolvedValueOnce({})
      .mockRejectedValueOnce(httpError(500, ''));
    const { input, user } = setup({ onCaptureIdea });
    await user.type(input, 'A bold idea');
    await user.click(screen.getByRole('button', { name: 'Save as idea' }));
    expect(onCaptureIdea).toHaveBeenCalledWith('A bold idea');
    expect(
      await screen.findByText(/Idea saved\. It will not appear in your task list\./),
    ).toBeInTheDocument();
    expect(input).toHaveValue('');
    await user.type(input, 'Another');
    await user.click(screen.getByRole('button', { name: 'Save as idea' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not save that idea.');
    expect(input).toHaveValue('Another');
  });
});
