import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setClock } from '../../core/clock';
import type { FocusBrief as Answer } from '../../core/serviceClient';
import { httpError } from '../../core/serviceError';
import { FocusBrief, type FocusBriefProps } from './FocusBrief';

const answer = (over: Partial<Answer> = {}): Answer => ({
  brief: 'Start with the overdue invoice.\nThen unblock Atlas.',
  usedAi: true,
  remainingToday: 5,
  dailyLimit: 10,
  ...over,
});

function setup(props: Partial<FocusBriefProps> = {}) {
  const focusBrief = vi.fn(async () => answer());
  const all: FocusBriefProps = {
    client: { focusBrief },
    projectId: null,
    projectName: null,
    visible: true,
    ...props,
  };
  const view = render(<FocusBrief {...all} />);
  const rerender = (p: Partial<FocusBriefProps>) => view.rerender(<FocusBrief {...all} {...p} />);
  return { focusBrief, rerender };
}

beforeEach(() => setClock(() => new Date(2026, 11, 15, 9, 0).getTime()));
afterEach(() => setClock(null));

describe('FocusBrief', () => {
  it.each([
    [{ projectId: 'p-web', projectName: ' Website ' }, 'In Website.', ['2026-12-15', 'p-web']],
    [{}, 'Across all your work.', ['2026-12-15', null]],
  ])('asks within its scope %j', async (props, tooltipEnd, call) => {
    const user = userEvent.setup();
    const { focusBrief } = setup(props);
    const ask = screen.getByRole('button', { name: /What should I focus on\?/ });
    expect(ask.getAttribute('title')).toMatch(new RegExp(`${tooltipEnd.replace('.', '\\.')}$`));
    await user.click(ask);
    expect(focusBrief).toHaveBeenCalledWith(...call);
    expect(await screen.findByText(/Start with the overdue invoice\./)).toBeInTheDocument();
  });

  it.each([
    [4, null],
    [3, '3 left today'],
    [0, '0 left today'],
  ])('with %i remaining shows %j', async (remainingToday, text) => {
    const user = userEvent.setup();
    const focusBrief = vi.fn(async () => answer({ remainingToday, usedAi: false }));
    render(<FocusBrief client={{ focusBrief }} projectId={null} projectName={null} visible />);
    await user.click(screen.getByRole('button', { name: /What should I focus on/ }));
    await screen.findByRole('button', { name: 'Ask again' });
    expect(screen.queryByText(/left today/)?.textContent ?? null).toBe(text);
    expect(screen.getByText('👍')).toBeInTheDocument();
  });

  it('shows a failure with "Ask again", and the answer of a second try', async () => {
    const user = userEvent.setup();
    const focusBrief = vi
      .fn<() => Promise<Answer>>()
      .mockRejectedValueOnce(httpError(402, '{}'))
      .mockResolvedValueOnce(answer({ brief: 'Clear the review.' }));
    render(<FocusBrief client={{ focusBrief }} projectId={null} projectName={null} visible />);
    await user.click(screen.getByRole('button', { name: /What should I focus on/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This feature requires a plan upgrade.',
    );
    await user.click(screen.getByRole('button', { name: 'Ask again' }));
    expect(await screen.findByText('Clear the review.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('✨')).toBeInTheDocument();
  });

  it('hides while not visible and keeps its card; a new project filter brings back the button', async () => {
    const user = userEvent.setup();
    const { rerender } = setup();
    await user.click(screen.getByRole('button', { name: /What should I focus on/ }));
    await screen.findByRole('button', { name: 'Ask again' });
    rerender({ visible: false });
    expect(screen.queryByRole('region', { name: 'Focus brief' })).toBeNull();
    rerender({ visible: true });
    expect(screen.getByRole('region', { name: 'Focus brief' })).toHaveTextContent(
      'Across all your work',
    );
    rerender({ projectId: 'p-web', projectName: 'Website' });
    expect(screen.getByRole('button', { name: /What should I focus on/ })).toBeInTheDocument();
  });

  it('dismisses until the project filter changes', async () => {
    const user = userEvent.setup();
    const { rerender } = setup();
    await user.click(screen.getByRole('button', { name: /What should I focus on/ }));
    await user.click(await screen.findByRole('button', { name: 'Dismiss focus brief' }));
    expect(screen.queryByRole('region', { name: 'Focus brief' })).toBeNull();
    expect(screen.queryByRole('button', { name: /What should I focus on/ })).toBeNull();
    rerender({ projectId: 'p-web', projectName: 'Website' });
    expect(screen.getByRole('button', { name: /What should I focus on/ })).toBeInTheDocument();
  });
});
