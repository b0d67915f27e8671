// Which rows redraw: a refetch or a settings change that leaves a row's inputs alone must not
// redraw that row (with a thousand rows, those redraws are what the user waits for).
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { memo, type ComponentProps } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setClock } from '../../core/clock';
import type { Task } from '../../core/records';
import { fakeClient, renderInMainWindow, task } from '../testing/mainWindowFixture';
import { TaskList } from './TaskList';

vi.setConfig({ testTimeout: 20_000 });

const drawn: string[] = [];

vi.mock('../taskRow/TaskRow', async (original) => {
  const real = await original<typeof import('../taskRow/TaskRow')>();
  const Inner = (real.TaskRow as unknown as { type: (p: object) => React.ReactNode }).type;
  function Counted(props: ComponentProps<typeof real.TaskRow>) {
    drawn.push(props.task.id);
    return <Inner {...props} />;
  }
  return { ...real, TaskRow: memo(Counted) };
});

const NOW = new Date(2026, 2, 11, 10, 0, 0).getTime();

const TASKS = Array.from({ length: 12 }, (_, i) =>
  task({ id: `t${i}`, title: `Task ${i}`, dueDate: `2026-03-${String(10 + i).padStart(2, '0')}` }),
);

/** Every fetch answers fresh objects, as the service does; `changed` edits one task's title. */
function serve(tasks: Task[]) {
  let answer = tasks;
  const client = fakeClient(tasks, {
    listMyTasks: async () => ({ tasks: structuredClone(answer), total: answer.length }),
    listProjectTasks: async () => ({ tasks: structuredClone(answer), total: answer.length }),
    completeTask: async (id: string) => {
      answer = answer.map((t) =>
        t.id === id ? { ...t, status: 'DONE', completedAt: new Date(NOW).toISOString() } : t,
      );
      return structuredClone(answer.find((t) => t.id === id));
    },
  });
  return {
    client,
    change(id: string, title: string) {
      answer = answer.map((t) => (t.id === id ? { ...t, title } : t));
    },
  };
}

beforeEach(() => {
  localStorage.clear();
  setClock(() => NOW);
});
afterEach(() => setClock(null));

describe.each([
  ['my tasks', null],
  ['a project view', 'p1'],
])('rows redrawn in %s', (_name, projectId) => {
  async function shown() {
    const served = serve(TASKS);
    const view = renderInMainWindow(<TaskList />, served.client);
    if (projectId) act(() => view.api().dispatch({ type: 'projectFilter', projectId }));
    await screen.findByText('Task 11');
    drawn.length = 0;
    return { ...served, ...view };
  }

  it('a refetch redraws only the row whose task changed', async () => {
    const { change, queryClient } = await shown();
    change('t3', 'Task three, renamed');
    await act(() => queryClient.invalidateQueries());
    await screen.findByText('Task three, renamed');
    expect(new Set(drawn)).toEqual(new Set(['t3']));
  });

  it('a settings change that leaves the rows alone redraws none', async () => {
    const { settings } = await shown();
    act(() => void settings.write({ sidebarWidth: 300 }));
    expect(drawn).toEqual([]);
    act(
      () => void settings.write({ taskFields: { ...settings.get().taskFields, dueDate: false } }),
    );
    expect(new Set(drawn).size).toBe(TASKS.length);
  });
});

// A long list draws only the rows in view: jsdom has no layout, so each element is 40 px tall
// in a box that shows 400 px.
const LONG = Array.from({ length: 150 }, (_, i) =>
  task({ id: `t${i}`, title: `Task ${i}`, dueDate: '2026-03-02' }),
);

describe.each([
  ['a short list', TASKS, false],
  ['a long list', LONG, true],
])('completing a task in %s', (_name, tasks, long) => {
  beforeEach(() => {
    if (!long) return;
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
  });
  afterEach(() => vi.restoreAllMocks());

  it('regroups the list without redrawing the other rows', async () => {
    renderInMainWindow(
      <div style={{ overflowY: 'auto' }}>
        <TaskList />
      </div>,
      serve(tasks).client,
    );
    await screen.findByText('Task 4');
    const inPage = () =>
      [...document.querySelectorAll<HTMLElement>('li[data-task-id]')].map(
        (li) => li.dataset.taskId,
      );
    const before = new Set(inPage());
    drawn.length = 0;
    const row = screen.getByText('Task 3').closest('li')!;
    await userEvent.click(within(row).getByRole('button', { name: 'Mark done' }));
    await screen.findByRole('button', { name: /Completed · 1/ });
    await waitFor(() => expect(screen.queryByText('Task 3')).not.toBeInTheDocument());
    // A row that comes into the page as the others move up is drawn for the first time.
    expect(new Set(drawn.filter((id) => before.has(id)))).toEqual(new Set(['t3']));
    expect(inPage().length).toBe(long ? before.size : tasks.length - 1);
  });
});
