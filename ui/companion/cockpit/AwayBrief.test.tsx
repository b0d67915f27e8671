import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { buildBrief } from '../../core/agentBrief';
import type { TaskStatus } from '../../core/enums';
import type { Task } from '../../core/records';
import { AwayBrief } from './AwayBrief';

const START = Date.parse('2026-03-11T08:00:00Z');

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
    project: { id: 'p1', name: 'Website', color: null },
    parent: null,
    sourceUrl: null,
    assignee: { id: 'a1', name: 'Atlas' },
    ...over,
  };
}

const later = new Date(START + 60_000).toISOString();

function renderBrief(tasks: Task[]) {
  const onDismiss = vi.fn();
  const onOpenTask = vi.fn();
  render(
    <AwayBrief brief={buildBrief(tasks, START)} onDismiss={onDismiss} onOpenTask={onOpenTask} />,
  );
  return { onDismiss, onOpenTask };
}

describe('away brief', () => {
  it('lists finished tasks with their agent and the running line; not the blocked ones', async () => {
    const tasks = [
      task('f1', 'DONE', { title: 'Wrote the summary', completedAt: later }),
      task('f2', 'DONE', { title: 'Sorted the inbox', completedAt: later, assignee: undefined }),
      task('old', 'DONE', { title: 'Done long ago', completedAt: '2026-03-01T08:00:00Z' }),
      task('b1', 'BLOCKED', { title: 'Waiting on keys' }),
      task('r1', 'TODO', { title: 'Plan sprint' }),
      task('r2', 'IN_PROGRESS', { title: 'Tidy docs' }),
      task('r3', 'REVIEW', { title: 'Check links' }),
    ];
    const { onOpenTask, onDismiss } = renderBrief(tasks);
    const card = screen.getByRole('region', {
      name: 'While you were away, your agents finished 2 tasks.',
    });
    const finished = within(card).getByRole('group', { name: 'Finished' });
    const items = within(finished).getAllByRole('button');
    expect(items.map((b) => b.textContent)).toEqual(['Wrote the summaryAtlas', 'Sorted the inbox']);
    expect(card).toHaveTextContent('3 still running · Plan sprint, Tidy docs…');
    expect(card).not.toHaveTextContent('Waiting on keys');

    await userEvent.click(items[0]!);
    items[1]!.focus();
    await userEvent.keyboard('{Enter}');
    expect(onOpenTask.mock.calls.map(([t]) => (t as Task).id)).toEqual(['f1', 'f2']);
    await userEvent.click(within(card).getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('leaves the running line out when nothing runs', () => {
    renderBrief([task('f1', 'DONE', { completedAt: later })]);
    expect(screen.getByRole('region')).toHaveAccessibleName(
      'While you were away, your agents finished 1 task.',
    );
    expect(screen.queryByText(/still running/)).toBeNull();
  });
});
