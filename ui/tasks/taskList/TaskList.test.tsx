import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setClock } from '../../core/clock';
import { fakeClient, renderInMainWindow, task } from '../testing/mainWindowFixture';
import { TaskList } from './TaskList';

// Rendering the whole list is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 });

// Wednesday 2026-03-11, 10:00 local time.
const NOW = new Date(2026, 2, 11, 10, 0, 0).getTime();
const TODAY = '2026-03-11';

const TASKS = [
  task({ id: 'o1', title: 'Send the invoice', dueDate: '2026-03-09', priority: 'HIGH' }),
  task({ id: 't1', title: 'Call the supplier', dueDate: TODAY }),
  task({ id: 'w1', title: 'Draft the roadmap', dueDate: '2026-03-18' }),
  task({ id: 'l1', title: 'Plan the offsite', dueDate: '2026-04-20' }),
  task({
    id: 'n1',
    title: 'Tidy the payroll sheet',
    project: { id: 'p2', name: 'Payroll', color: null, status: 'ACTIVE' },
  }),
  task({ id: 'c1', title: 'Old chore', status: 'DONE', completedAt: '2026-03-10T09:00:00Z' }),
];

function list(tasks = TASKS, overrides = {}, options = {}) {
  const client = fakeClient(tasks, overrides);
  const view = renderInMainWindow(<TaskList />, client, options);
  return { client, ...view };
}

const sectionTitles = () =>
  screen.queryAllByRole('heading', { level: 2 }).map((h) => h.textContent);

const rowTitles = () =>
  screen.queryAllByRole('listitem').map((li) => li.querySelector('.row-title')?.textContent);

beforeEach(() => {
  localStorage.clear();
  setClock(() => NOW);
});
afterEach(() => setClock(null));

describe('the grouped list', () => {
  it('shows each non-empty bucket with its count, in order, and Completed collapsed', async () => {
    list();
    expect(await screen.findByRole('heading', { name: 'My tasks' })).toBeInTheDocument();
    expect(screen.getByText('5 open')).toBeInTheDocument();
    expect(sectionTitles()).toEqual([
      'Overdue · 1',
      'Today · 1',
      'This week · 1',
      'Later · 1',
      'No date · 1',
    ]);
    const completed = screen.getByRole('button', { name: /Completed · 1/ });
    expect(completed).toHaveAttribute('aria-expanded', 'false');
    expect(screen.queryByText('Old chore')).not.toBeInTheDocument();
    await userEvent.click(completed);
    expect(screen.getByText('Old chore')).toBeInTheDocument();
  });

  it('searches title and project name across all lists, expanding Completed', async () => {
    list();
    const search = await screen.findByRole('searchbox', { name: 'Search tasks' });
    await userEvent.type(search, 'payroll');
    expect(rowTitles()).toEqual(['Tidy the payroll sheet']);
    await userEvent.clear(search);
    await userEvent.type(search, 'CHORE');
    expect(rowTitles()).toEqual(['Old chore']);
    expect(screen.getByRole('button', { name: /Completed · 1/ })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
    await userEvent.clear(search);
    await userEvent.type(search, 'zebra');
    expect(screen.getByText('No tasks match "zebra".')).toBeInTheDocument();
    const empty = screen.getByText('No tasks match "zebra".').parentElement!;
    await userEvent.click(within(empty).getByRole('button', { name: 'Clear search' }));
    expect(search).toHaveValue('');
    expect(rowTitles()).toHaveLength(5);
  });

  it('"Load more and search again" reads "Loading more…" while the next page loads', async () => {
    const page = Array.from({ length: 200 }, (_, i) => task({ id: `m${i}`, title: `Chore ${i}` }));
    const client = fakeClient(page);
    let answer: (value: { tasks: typeof page; total: number }) => void = () => {};
    client.listMyTasks.mockImplementation(async ({ limit }: { limit: number }) =>
      limit === 200
        ? { tasks: page, total: 400 }
        : new Promise<{ tasks: typeof page; total: number }>((resolve) => (answer = resolve)),
    );
    renderInMainWindow(<TaskList />, client);
    const search = await screen.findByRole('searchbox', { name: 'Search tasks' });
    await userEvent.type(search, 'zebra');
    const empty = screen.getByText('No tasks match "zebra".').parentElement!;
    expect(within(empty).getByText('Only the tasks loaded so far were searched.')).toBeVisible();
    await userEvent.click(
      within(empty).getByRole('button', { name: 'Load more and search again' }),
    );
    expect(within(empty).getByRole('button', { name: 'Loading more…' })).toBeDisabled();
    const zebra = task({ id: 'z', title: 'Feed the zebra' });
    await act(async () => answer({ tasks: [...page, zebra], total: 201 }));
    expect(await screen.findByText('Feed the zebra')).toBeInTheDocument();
  });

  it.each([
    ['empty', [], "You're all caught up"],
    ['only completed', [TASKS[5]!], "You're all caught up"],
  ])('with %s tasks says the user is caught up', async (_, tasks, text) => {
    list(tasks);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByText('Add a task above, or enjoy the quiet.')).toBeInTheDocument();
  });

  it('without a cached list, a failed load is not an empty list', async () => {
    const { client } = list([], {
      listMyTasks: async () => Promise.reject(new Error('Load failed')),
    });
    expect(
      await screen.findByText('Could not load your tasks', {}, { timeout: 3000 }),
    ).toBeVisible();
    expect(
      screen.getByText('This is not an empty list. We could not reach Brevora.'),
    ).toBeVisible();
    expect(screen.queryByText("You're all caught up")).not.toBeInTheDocument();
    client.listMyTasks.mockResolvedValue({ tasks: TASKS, total: TASKS.length });
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Send the invoice')).toBeInTheDocument();
  });

  it('My Day holds overdue, due today and today’s pins, each once', async () => {
    localStorage.setItem('brevora.myday', JSON.stringify({ date: TODAY, ids: ['l1', 'o1'] }));
    const { api } = list();
    await screen.findByText('Send the invoice');
    act(() => api().dispatch({ type: 'myDay', on: true }));
    expect(screen.getByRole('heading', { name: 'My Day' })).toBeInTheDocument();
    expect(screen.getByText('3 focused')).toBeInTheDocument();
    expect(rowTitles()).toEqual(['Send the invoice', 'Call the supplier', 'Plan the offsite']);
  });

  it('a project filter shows the project view of all assignees, truncated past 200', async () => {
    const others = Array.from({ length: 3 }, (_, i) =>
      task({ id: `x${i}`, title: `Colleague task ${i}`, assignee: { id: 'u2', name: 'Ravi' } }),
    );
    const { api, client } = list(TASKS, {
      listProjectTasks: async () => ({ tasks: others, total: 450 }),
    });
    await screen.findByText('Send the invoice');
    act(() => api().dispatch({ type: 'projectFilter', projectId: 'p1' }));
    expect(await screen.findByText('Colleague task 0')).toBeInTheDocument();
    expect(client.listProjectTasks).toHaveBeenCalledWith('p1', 200, 1);
    expect(screen.getByRole('heading', { name: 'Website' })).toBeInTheDocument();
    expect(screen.getByText('All assignees')).toBeInTheDocument();
    expect(
      screen.getByText(
        'Showing the first 3 of 450 tasks. Open the project in Brevora for the rest.',
      ),
    ).toBeInTheDocument();
    // Every row is of the project: no project chips.
    expect(screen.queryByRole('button', { name: 'Website' })).not.toBeInTheDocument();
  });
});

describe('keyboard work', () => {
  it('J and K move a clamped selection, S snoozes it to tomorrow, X completes it', async () => {
    const { client } = list();
    await screen.findByText('Send the invoice');
    const selected = () => document.querySelector('.task-row-selected .row-title')?.textContent;
    await userEvent.keyboard('k');
    expect(selected()).toBe('Send the invoice');
    await userEvent.keyboard('jjjjjjj');
    expect(selected()).toBe('Tidy the payroll sheet');
    await userEvent.keyboard('kk');
    expect(selected()).toBe('Draft the roadmap');
    await userEvent.keyboard('{Shift>}j{/Shift}');
    expect(selected()).toBe('Draft the roadmap');
    await userEvent.keyboard('s');
    await waitFor(() =>
      expect(client.updateTask).toHaveBeenCalledWith('w1', { dueDate: '2026-03-12' }),
    );
    await userEvent.keyboard('x');
    await waitFor(() => expect(client.completeTask).toHaveBeenCalledWith('w1'));
  });

  it('keys typed in the search box stay there; "/" goes to the quick-add field', async () => {
    const { client } = list();
    const search = await screen.findByRole('searchbox', { name: 'Search tasks' });
    await userEvent.click(search);
    await userEvent.keyboard('xs');
    expect(search).toHaveValue('xs');
    expect(client.completeTask).not.toHaveBeenCalled();
    await userEvent.clear(search);
    search.blur();
    await userEvent.keyboard('/');
    expect(screen.getByRole('textbox', { name: 'Add a task' })).toHaveFocus();
    expect(screen.getByRole('textbox', { name: 'Add a task' })).toHaveValue('');
  });

  it('X on a task with open subtasks asks first; Escape cancels and focus goes back', async () => {
    const parent = task({ id: 'p', title: 'Launch', hasSubtasks: true, openSubtaskCount: 1 });
    const { client } = list([parent]);
    const toggle = await screen.findByRole('button', { name: 'Mark done' });
    await userEvent.click(toggle);
    const dialog = screen.getByRole('alertdialog', {
      name: '"Launch" still has 1 open subtask. Complete it anyway?',
    });
    expect(within(dialog).getByRole('button', { name: 'Cancel' })).toHaveFocus();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
    expect(toggle).toHaveFocus();
    expect(client.completeTask).not.toHaveBeenCalled();

    await userEvent.keyboard('j');
    await userEvent.keyboard('x');
    await userEvent.click(screen.getByRole('button', { name: 'Complete anyway' }));
    await waitFor(() => expect(client.completeTask).toHaveBeenCalledWith('p'));
  });

  it('behind an open project card or confirmation, X and S do nothing', async () => {
    const { client } = list();
    const row = (await screen.findByText('Plan the offsite')).closest('li')!;
    await userEvent.keyboard('j');
    // The project card: focus sits on its buttons, not in a text field.
    await userEvent.click(within(row).getByRole('button', { name: 'Website' }));
    expect(screen.getByRole('dialog', { name: 'Project Website' })).toBeInTheDocument();
    await userEvent.keyboard('xsj');
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    // The delete confirmation: focus on "Cancel".
    await userEvent.click(within(row).getByRole('button', { name: 'Task actions' }));
    await userEvent.click(screen.getByRole('button', { name: 'Delete task' }));
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();
    await userEvent.keyboard('xs');
    expect(client.completeTask).not.toHaveBeenCalled();
    expect(client.updateTask).not.toHaveBeenCalled();
    await userEvent.keyboard('{Escape}');
    // With the dialogs gone the keys work again, on the selection made before.
    await userEvent.keyboard('x');
    await waitFor(() => expect(client.completeTask).toHaveBeenCalledWith('o1'));
  });
});

describe('row actions', () => {
  async function openMenu(title: string) {
    const row = (await screen.findByText(title)).closest('li')!;
    await userEvent.click(within(row).getByRole('button', { name: 'Task actions' }));
    return within(row).getByRole('group', { name: 'Task actions' });
  }

  it('deleting asks with the danger dialog; Escape cancels and focus returns to the row', async () => {
    const { client } = list();
    const menu = await openMenu('Plan the offsite');
    await userEvent.click(within(menu).getByRole('button', { name: 'Delete task' }));
    const dialog = screen.getByRole('alertdialog', {
      name: 'Delete "Plan the offsite"? You can restore it from the recycle bin in the web app.',
    });
    expect(within(dialog).getByRole('button', { name: 'Delete' })).toHaveClass('button-danger');
    await userEvent.keyboard('{Escape}');
    const row = screen.getByText('Plan the offsite').closest('li')!;
    expect(row).toContainElement(document.activeElement as HTMLElement);
    expect(client.deleteTask).not.toHaveBeenCalled();

    await userEvent.click(
      within(await openMenu('Plan the offsite')).getByRole('button', { name: 'Delete task' }),
    );
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(client.deleteTask).toHaveBeenCalledWith('l1'));
  });

  it('sets the priority, pins to My Day and copies the web link', async () => {
    const { client, host } = list();
    let menu = await openMenu('Call the supplier');
    expect(within(menu).getByRole('button', { name: 'Medium' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    await userEvent.click(within(menu).getByRole('button', { name: 'Critical' }));
    await waitFor(() =>
      expect(client.updateTask).toHaveBeenCalledWith('t1', { priority: 'CRITICAL' }),
    );

    menu = await openMenu('Plan the offsite');
    await userEvent.click(within(menu).getByRole('button', { name: '☀ Add to My Day' }));
    expect(JSON.parse(localStorage.getItem('brevora.myday')!)).toEqual({
      date: TODAY,
      ids: ['l1'],
    });
    menu = await openMenu('Plan the offsite');
    expect(within(menu).getByRole('button', { name: '☀ Remove from My Day' })).toBeVisible();
    await userEvent.click(within(menu).getByRole('button', { name: 'Copy link' }));
    expect(host.copied).toEqual(['http://localhost:3001/projects/p1?view=tasks&task=l1']);
  });

  it('the visible-fields menu saves the whole record and hides the field', async () => {
    const { settings } = list();
    await screen.findByText('Send the invoice');
    expect(screen.getAllByRole('button', { name: 'Website' }).length).toBeGreaterThan(0);
    await userEvent.click(screen.getByRole('button', { name: 'Choose visible fields' }));
    const panel = screen.getByRole('group', { name: 'Show fields' });
    await userEvent.click(within(panel).getByRole('checkbox', { name: 'Project' }));
    expect(settings.get().taskFields).toEqual({
      project: false,
      priority: true,
      dueDate: true,
      subtasks: true,
      parent: true,
    });
    expect(screen.queryByRole('button', { name: 'Website' })).not.toBeInTheDocument();
  });
});

describe('offline', () => {
  it('shows the cached list, queues a completion and offers no delete', async () => {
    const fetchedAt = new Date(2026, 2, 11, 9, 41).getTime();
    localStorage.setItem('brevora.taskCache.org_1', JSON.stringify({ tasks: TASKS, fetchedAt }));
    const { client } = list(TASKS, {
      listMyTasks: async () => Promise.reject(new Error('Load failed')),
    });
    expect(
      await screen.findByText(/^Offline\. Showing tasks from 09:41/, {}, { timeout: 3000 }),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeVisible();
    expect(screen.queryByRole('textbox', { name: 'Add a task' })).not.toBeInTheDocument();

    const row = screen.getByText('Call the supplier').closest('li')!;
    await userEvent.click(within(row).getByRole('button', { name: 'Task actions' }));
    expect(within(row).queryByRole('button', { name: 'Delete task' })).not.toBeInTheDocument();
    await userEvent.keyboard('{Escape}');

    await userEvent.click(within(row).getByRole('button', { name: 'Mark done' }));
    expect(
      await screen.findByText('1 change saved offline · will sync when you reconnect'),
    ).toBeInTheDocument();
    expect(client.completeTask).not.toHaveBeenCalled();
    expect(JSON.parse(localStorage.getItem('brevora.offlineQueue.org_1')!)).toMatchObject([
      { taskId: 't1', kind: 'status', value: 'DONE' },
    ]);
  });
});

describe('quick add in the list', () => {
  it('lists the created task under "Just added"', async () => {
    const created = task({ id: 'new', title: 'Book the venue', dueDate: '2026-03-20' });
    const client = fakeClient(TASKS);
    client.createTask.mockImplementation(async () => {
      client.listMyTasks.mockResolvedValue({ tasks: [...TASKS, created], total: 7 });
      return created;
    });
    renderInMainWindow(<TaskList />, client, {
      settings: { defaultProjectId: 'p1', defaultProjectName: 'Website' },
    });
    const field = await screen.findByRole('textbox', { name: 'Add a task' });
    await userEvent.type(field, 'Book the venue{Enter}');
    expect(await screen.findByRole('heading', { name: 'Just added · 1' })).toBeInTheDocument();
    expect(client.createTask).toHaveBeenCalledWith(
      expect.objectContaining({ projectId: 'p1', title: 'Book the venue' }),
    );
    expect(sectionTitles()).toContain('This week · 1');
  });
});
