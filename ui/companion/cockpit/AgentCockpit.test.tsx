import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { TaskStatus } from '../../core/enums';
import type { Task } from '../../core/records';
import type { AgentFilter } from '../../core/settings';
import { CompanionHostProvider, type CompanionHost } from '../../shared/CompanionHost';
import { AgentCockpit, COPIED_MS, COPY_FAILED_MS, type AgentCockpitProps } from './AgentCockpit';

const TODAY = '2026-03-11';

function task(id: string, status: TaskStatus, over: Partial<Task> = {}): Task {
  return {
    id,
    title: `Task ${id}`,
    description: null,
    status,
    priority: 'MEDIUM',
    dueDate: null,
    progress: 0,
    completedAt: null,
    project: { id: 'p1', name: 'Website', color: '#ef4444' },
    parent: null,
    sourceUrl: null,
    assignee: { id: 'a1', name: 'Atlas' },
    ...over,
  };
}

const TASKS = [
  task('t1', 'IN_PROGRESS', { title: 'Draft launch post', dueDate: TODAY }),
  task('t2', 'BLOCKED', { title: 'Pick a hosting plan', dueDate: '2026-03-09' }),
  task('t3', 'DONE', { title: 'Compile figures', dueDate: '2026-03-01' }),
  task('t4', 'TODO', {
    title: 'Clean up the backlog',
    project: { id: 'p2', name: 'Reports', color: null },
    parent: { id: 'p', title: 'Quarter close' },
    assignee: undefined,
  }),
  task('t5', 'BLOCKED', { title: 'Answer the vendor' }),
];

function host(over: Partial<CompanionHost> = {}): CompanionHost {
  return {
    openExternal: vi.fn(),
    copyText: vi.fn(async () => {}),
    appBaseUrl: 'https://app.brevora.test',
    hasHardwareKeyboard: true,
    nativeDatePicker: true,
    ...over,
  };
}

function renderCockpit(props: Partial<AgentCockpitProps> = {}, h = host()) {
  const all: AgentCockpitProps = {
    tasks: TASKS,
    loading: false,
    failed: false,
    filter: 'all',
    onFilterChange: vi.fn(),
    onOpenTask: vi.fn(),
    today: TODAY,
    ...props,
  };
  const view = render(
    <CompanionHostProvider host={h}>
      <AgentCockpit {...all} />
    </CompanionHostProvider>,
  );
  const rerender = (next: Partial<AgentCockpitProps>) =>
    view.rerender(
      <CompanionHostProvider host={h}>
        <AgentCockpit {...all} {...next} />
      </CompanionHostProvider>,
    );
  return { props: all, host: h, rerender };
}

const rowTitles = (groupName: RegExp) =>
  within(screen.getByRole('region', { name: groupName }))
    .getAllByRole('listitem')
    .map((li) => li.querySelector('.agent-row-title')!.textContent);

const filterButton = (label: string) =>
  within(screen.getByRole('group', { name: 'Filter agent work' })).getByRole('button', {
    name: new RegExp(`^${label}`),
  });

describe('agent cockpit: states', () => {
  it('shows two placeholders while loading and no list', () => {
    const { container } = render(
      <CompanionHostProvider host={host()}>
        <AgentCockpit
          tasks={[]}
          loading
          failed={false}
          filter="active"
          onFilterChange={vi.fn()}
          onOpenTask={vi.fn()}
          today={TODAY}
        />
      </CompanionHostProvider>,
    );
    expect(container.querySelectorAll('.agent-placeholder')).toHaveLength(2);
    expect(screen.queryByRole('searchbox')).toBeNull();
  });

  it('shows only the failure text when the last refresh failed, even with an earlier result', () => {
    renderCockpit({ failed: true });
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Could not load what your agents are doing. It will retry.',
    );
    expect(screen.queryByRole('listitem')).toBeNull();
    expect(screen.queryByRole('searchbox')).toBeNull();
  });

  it('explains an empty list', () => {
    renderCockpit({ tasks: [] });
    expect(screen.getByRole('heading', { name: 'Nothing delegated yet' })).toBeInTheDocument();
    expect(
      screen.getByText(
        'Tasks you hand to an agent show up here, so you can see what they are doing.',
      ),
    ).toBeInTheDocument();
  });
});

describe('agent cockpit: filters and search', () => {
  it('lists the filters in order with counts above 0; the active one pressed', () => {
    renderCockpit({ filter: 'running' });
    const buttons = within(screen.getByRole('group', { name: 'Filter agent work' })).getAllByRole(
      'button',
    );
    expect(buttons.map((b) => b.textContent)).toEqual([
      'Active4',
      'Needs you2',
      'Running2',
      'Done1',
      'All5',
    ]);
    expect(buttons.map((b) => b.getAttribute('aria-pressed'))).toEqual([
      'false',
      'false',
      'true',
      'false',
      'false',
    ]);
  });

  it('stores the pressed filter', async () => {
    const { props } = renderCockpit();
    await userEvent.click(filterButton('Done'));
    expect(props.onFilterChange).toHaveBeenCalledWith('done');
  });

  it.each<[AgentFilter, string[], string[]]>([
    [
      'active',
      ['Pick a hosting plan', 'Answer the vendor'],
      ['Draft launch post', 'Clean up the backlog'],
    ],
    ['needs-you', ['Pick a hosting plan', 'Answer the vendor'], []],
    ['running', [], ['Draft launch post', 'Clean up the backlog']],
    ['done', [], ['Compile figures']],
    [
      'all',
      ['Pick a hosting plan', 'Answer the vendor'],
      ['Draft launch post', 'Compile figures', 'Clean up the backlog'],
    ],
  ])('filter %s: blocked first, then the rest, in the service order', (filter, blocked, rest) => {
    renderCockpit({ filter });
    if (blocked.length) {
      expect(rowTitles(new RegExp(`^Needs you · ${blocked.length}$`))).toEqual(blocked);
    } else {
      expect(screen.queryByRole('region', { name: /^Needs you/ })).toBeNull();
    }
    if (rest.length) {
      expect(rowTitles(new RegExp(`^Delegated to agents · ${rest.length}$`))).toEqual(rest);
    } else {
      expect(screen.queryByRole('region', { name: /^Delegated to agents/ })).toBeNull();
    }
  });

  it('searches title, assignee, project and parent; counts follow the search', async () => {
    renderCockpit({ filter: 'all' });
    const box = screen.getByRole('searchbox', { name: 'Search agent work' });
    expect(box).toHaveAttribute('placeholder', 'Search agent work…');
    await userEvent.type(box, 'REPORT');
    expect(rowTitles(/^Delegated to agents · 1$/)).toEqual(['Clean up the backlog']);
    expect(filterButton('All')).toHaveTextContent(/^All1$/);
    expect(filterButton('Needs you')).toHaveTextContent(/^Needs you$/);

    await userEvent.clear(box);
    await userEvent.type(box, 'quarter');
    expect(rowTitles(/^Delegated to agents · 1$/)).toEqual(['Clean up the backlog']);
  });

  it('clears the search with Escape and with the clear button', async () => {
    renderCockpit();
    const box = screen.getByRole('searchbox', { name: 'Search agent work' });
    expect(screen.queryByRole('button', { name: 'Clear search' })).toBeNull();
    await userEvent.type(box, 'nothing like this');
    expect(screen.getByText('Nothing matches that.')).toBeInTheDocument();
    await userEvent.keyboard('{Escape}');
    expect(box).toHaveValue('');
    await userEvent.type(box, 'vendor');
    await userEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(box).toHaveValue('');
    expect(box).toHaveFocus();
    expect(screen.getAllByRole('listitem')).toHaveLength(5);
  });

  it('with "Needs you" and nothing blocked: no count and "Nothing matches that."', () => {
    renderCockpit({ filter: 'needs-you', tasks: TASKS.filter((t) => t.status !== 'BLOCKED') });
    expect(filterButton('Needs you')).toHaveTextContent(/^Needs you$/);
    expect(screen.getByText('Nothing matches that.')).toBeInTheDocument();
  });
});

describe('agent cockpit: rows', () => {
  const row = (title: string) => screen.getByRole('button', { name: title }).closest('li')!;

  it('shows parent, assignee, project, status and due text with their tones', () => {
    renderCockpit();
    const backlog = row('Clean up the backlog');
    expect(backlog).toHaveTextContent('Quarter close');
    expect(within(backlog).getByTitle('Reports')).toHaveTextContent('Reports');
    expect(backlog.querySelector('.colour-dot')).toHaveStyle({ background: '#94a3b8' });
    expect(backlog.querySelector('.agent-chip')).toBeNull();
    expect(backlog).toHaveTextContent('To do');

    expect(row('Draft launch post').querySelector('.agent-due')).toHaveTextContent(/^Today$/);
    const blocked = row('Pick a hosting plan');
    expect(blocked).toHaveClass('agent-row-blocked');
    expect(blocked.querySelector('.agent-due')).toHaveClass('agent-due-overdue');
    expect(blocked.querySelector('.agent-due')).toHaveTextContent('Mar 9');
    expect(blocked).toHaveTextContent('Atlas');
    expect(blocked).toHaveTextContent('Blocked');

    const done = row('Compile figures');
    expect(done.querySelector('.agent-row-title')).toHaveClass('agent-row-title-done');
    expect(done.querySelector('.agent-due')).toHaveTextContent(/^$/);
    expect(done.querySelector('.agent-dot')).toHaveClass('agent-dot-done');
  });

  it('names the open button by what it shows, the title, and describes it by the rest', () => {
    renderCockpit();
    const open = screen.getByRole('button', { name: 'Clean up the backlog' });
    expect(open).toHaveTextContent(/^Clean up the backlog$/);
    expect(open).toHaveAccessibleDescription(/^Quarter close .*Reports.*To do/);
  });

  it('opens the task from anywhere on the row and by keyboard, not from its buttons', async () => {
    const { props, host: h } = renderCockpit();
    const blocked = row('Pick a hosting plan');
    await userEvent.click(blocked.querySelector('.agent-project')!);
    expect(props.onOpenTask).toHaveBeenLastCalledWith(TASKS[1]);
    screen.getByRole('button', { name: 'Answer the vendor' }).focus();
    await userEvent.keyboard('{Enter}');
    expect(props.onOpenTask).toHaveBeenLastCalledWith(TASKS[4]);
    await userEvent.keyboard(' ');
    expect(props.onOpenTask).toHaveBeenCalledTimes(3);

    await userEvent.click(within(blocked).getByRole('button', { name: 'Open in Brevora' }));
    expect(h.openExternal).toHaveBeenCalledWith(
      'https://app.brevora.test/projects/p1?view=tasks&task=t2',
    );
    expect(props.onOpenTask).toHaveBeenCalledTimes(3);
  });
});

describe('agent cockpit: copying a link', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  async function clickCopy(title: string) {
    const li = screen.getByRole('button', { name: title }).closest('li')!;
    await act(async () => {
      fireEvent.click(within(li).getByRole('button', { name: 'Copy link' }));
    });
    return li;
  }

  it('copies through the web view clipboard and says so for 1.6 s', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const { props, host: h } = renderCockpit();
    const li = await clickCopy('Draft launch post');
    expect(writeText).toHaveBeenCalledWith(
      'https://app.brevora.test/projects/p1?view=tasks&task=t1',
    );
    expect(h.copyText).not.toHaveBeenCalled();
    expect(props.onOpenTask).not.toHaveBeenCalled();
    const copied = within(li).getByRole('button', { name: 'Link copied' });
    expect(copied).toHaveAttribute('title', 'Copied');
    act(() => vi.advanceTimersByTime(COPIED_MS - 1));
    expect(within(li).getByRole('button', { name: 'Link copied' })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(within(li).getByRole('button', { name: 'Copy link' })).toHaveAttribute(
      'title',
      'Copy link',
    );
  });

  it.each([
    ['a refused write', { clipboard: { writeText: async () => Promise.reject(new Error('no')) } }],
    ['no clipboard', { clipboard: undefined }],
  ])('shows the failure for 2.6 s after %s', async (_name, stub) => {
    vi.useFakeTimers();
    vi.stubGlobal('navigator', { ...navigator, ...stub });
    renderCockpit();
    const li = await clickCopy('Draft launch post');
    const failed = within(li).getByRole('button', { name: 'Could not copy link' });
    expect(failed).toHaveAttribute('title', 'Could not copy');
    act(() => vi.advanceTimersByTime(COPY_FAILED_MS - 1));
    expect(within(li).getByRole('button', { name: 'Could not copy link' })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(within(li).getByRole('button', { name: 'Copy link' })).toBeInTheDocument();
  });
});
