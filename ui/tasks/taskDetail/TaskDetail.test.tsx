import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setClock } from '../../core/clock';
import { keys } from '../../core/queryKeys';
import type { Person, Task } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { httpError } from '../../core/serviceError';
import { TRACK_EVENT, type TrackDetail } from '../../core/track';
import { CompanionHostProvider, type CompanionHost } from '../../shared/CompanionHost';
import { TaskDetail, type TaskDetailProps } from './TaskDetail';

const TODAY = new Date(2026, 11, 15, 10, 0, 0).getTime();

const task = (over: Partial<Task> = {}): Task => ({
  id: 't1',
  title: 'Draft the launch plan',
  description: 'Outline first',
  status: 'IN_PROGRESS',
  priority: 'HIGH',
  dueDate: '2026-12-14',
  progress: 0,
  completedAt: null,
  project: { id: 'p1', name: 'Website', color: '#4f46e5' },
  parent: null,
  hasSubtasks: false,
  sourceUrl: null,
  assignee: { id: 'u1', name: 'Dana Whitfield' },
  ...over,
});

const person = (id: string, name: string, isAgentPersona = false): Person => ({
  id,
  name,
  email: isAgentPersona ? '' : `${id}@northwind.test`,
  isAgentPersona,
});

const MEMBERS = [person('u1', 'Dana Whitfield'), person('u2', 'Sam Ortiz')];
const AGENTS = [{ id: 'ag1', name: 'Atlas' }];

function fakeClient(over: Partial<ServiceClient> = {}) {
  const client = {
    listSubtasks: vi.fn(async () => [] as Task[]),
    listComments: vi.fn(async () => []),
    listTaskAttachments: vi.fn(async () => []),
    getProjectMembers: vi.fn(async () => MEMBERS),
    updateTask: vi.fn(async () => task()),
    completeTask: vi.fn(async () => task()),
    reopenTask: vi.fn(async () => task()),
    reassignTask: vi.fn(async () => task()),
    createTask: vi.fn(async () => task({ id: 's9' })),
    createComment: vi.fn(),
    draftReply: vi.fn(),
    uploadTaskAttachment: vi.fn(),
    deleteTaskAttachment: vi.fn(),
    downloadTaskAttachment: vi.fn(async () => new Uint8Array()),
    ...over,
  };
  return client;
}

const host: CompanionHost = {
  openExternal: vi.fn(),
  copyText: vi.fn(async () => {}),
  appBaseUrl: 'https://app.brevora.test',
  hasHardwareKeyboard: true,
  nativeDatePicker: true,
};

let events: string[];
const onTrack = (e: Event) => events.push((e as CustomEvent<TrackDetail>).detail.event);

beforeEach(() => {
  setClock(() => TODAY);
  events = [];
  window.addEventListener(TRACK_EVENT, onTrack);
});

afterEach(() => {
  setClock(null);
  window.removeEventListener(TRACK_EVENT, onTrack);
});

function renderDetail(props: Partial<TaskDetailProps> = {}, client = fakeClient()) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const invalidated: unknown[][] = [];
  const invalidate = queryClient.invalidateQueries.bind(queryClient);
  queryClient.invalidateQueries = ((filters?: { queryKey?: unknown[] }) => {
    invalidated.push(filters?.queryKey ?? []);
    return invalidate(filters);
  }) as typeof queryClient.invalidateQueries;
  const store = { editTask: vi.fn(async () => true), setDone: vi.fn(async () => true) };
  const all: TaskDetailProps = {
    task: task(),
    orgId: 'org1',
    client: client as unknown as ServiceClient,
    store,
    readOnly: false,
    agents: AGENTS,
    onBack: vi.fn(),
    ...props,
  };
  const view = render(
    <QueryClientProvider client={queryClient}>
      <CompanionHostProvider host={host}>
        <TaskDetail {...all} />
      </CompanionHostProvider>
    </QueryClientProvider>,
  );
  return { ...view, client, store, props: all, invalidated, queryClient };
}

const title = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Title' });

/** The same detail drawn again with a refetched task, as the list hands it down. */
function redraw(view: ReturnType<typeof renderDetail>, over: Partial<Task>) {
  view.rerender(
    <QueryClientProvider client={view.queryClient}>
      <CompanionHostProvider host={host}>
        <TaskDetail {...view.props} task={task(over)} />
      </CompanionHostProvider>
    </QueryClientProvider>,
  );
}

const descriptionField = () => screen.getByRole('textbox', { name: 'Description' });
const dueField = () => screen.getByLabelText<HTMLInputElement>('Due date');

describe('task detail: refetches while it is open', () => {
  it.each<[string, () => HTMLElement, Partial<Task>, string, boolean]>([
    ['a title renamed by a teammate', title, { title: 'Renamed by Sam' }, 'Renamed by Sam', false],
    ['a title renamed while focused', title, { title: 'Renamed by Sam' }, 'Renamed by Sam', true],
    [
      'a description rewritten by an agent',
      descriptionField,
      { description: 'Rewritten by Atlas' },
      'Rewritten by Atlas',
      false,
    ],
    [
      'a description rewritten while focused',
      descriptionField,
      { description: 'Rewritten by Atlas' },
      'Rewritten by Atlas',
      true,
    ],
    ['a due date snoozed to tomorrow', dueField, { dueDate: '2026-12-16' }, '2026-12-16', false],
    ['a due date snoozed while focused', dueField, { dueDate: '2026-12-16' }, '2026-12-16', true],
  ])('%s shows, and leaving the field saves nothing', async (_, field, change, shown, focused) => {
    const view = renderDetail();
    if (focused) field().focus();
    redraw(view, change);
    expect(field()).toHaveValue(shown);
    if (!focused) field().focus();
    await userEvent.tab();
    expect(view.store.editTask).not.toHaveBeenCalled();
  });

  it('a snoozed task reads its new date beside its new label', () => {
    const view = renderDetail();
    redraw(view, { dueDate: '2026-12-16' });
    expect(dueField()).toHaveValue('2026-12-16');
    expect(screen.getByText('Tomorrow')).toBeInTheDocument();
  });

  it('keeps what the user typed through a refetch and saves only that field', async () => {
    const view = renderDetail();
    await userEvent.clear(title());
    await userEvent.type(title(), 'Mine');
    redraw(view, { title: 'Theirs', description: 'Their notes' });
    expect(title()).toHaveValue('Mine');
    expect(descriptionField()).toHaveValue('Their notes');
    await userEvent.tab();
    expect(view.store.editTask.mock.calls).toEqual([['t1', { title: 'Mine' }]]);
  });

  it("a refused change keeps the user's text through the next refetch", async () => {
    const view = renderDetail();
    view.store.editTask.mockResolvedValue(false);
    await userEvent.clear(title());
    await userEvent.type(title(), 'Mine{Enter}');
    await waitFor(() => expect(view.store.editTask).toHaveBeenCalledTimes(1));
    redraw(view, { title: 'Renamed by Sam' });
    expect(title()).toHaveValue('Mine');
  });

  it.each([
    ['after the saved title came back', true],
    ['when a newer title comes first', false],
  ])('follows refetches again once the change is saved, %s', async (_, answered) => {
    const view = renderDetail();
    await userEvent.clear(title());
    await userEvent.type(title(), 'Mine{Enter}');
    if (answered) redraw(view, { title: 'Mine' });
    redraw(view, { title: 'Renamed later by Sam' });
    expect(title()).toHaveValue('Renamed later by Sam');
    title().focus();
    await userEvent.tab();
    expect(view.store.editTask.mock.calls).toEqual([['t1', { title: 'Mine' }]]);
  });
});

describe('task detail: fields', () => {
  it.each([
    ['emptied', '', 'Draft the launch plan', null],
    ['blanked', '   ', 'Draft the launch plan', null],
    ['unchanged but padded', '  Draft the launch plan ', 'Draft the launch plan', null],
    [
      'changed',
      ' Ship the launch plan ',
      'Ship the launch plan',
      { title: 'Ship the launch plan' },
    ],
  ])('a title %s and left', async (_, typed, shown, saved) => {
    const { store } = renderDetail();
    await userEvent.clear(title());
    if (typed !== '') await userEvent.type(title(), typed);
    await userEvent.keyboard('{Enter}');
    expect(title()).toHaveValue(shown);
    expect(title()).not.toHaveFocus();
    if (saved) expect(store.editTask).toHaveBeenCalledWith('t1', saved);
    else expect(store.editTask).not.toHaveBeenCalled();
  });

  it('reads a due date of yesterday in red until the task is done', () => {
    const { rerender, props } = renderDetail();
    expect(screen.getByText('Yesterday')).toHaveAttribute('data-overdue', 'true');
    rerender(
      <QueryClientProvider client={new QueryClient()}>
        <CompanionHostProvider host={host}>
          <TaskDetail {...props} task={task({ status: 'DONE' })} />
        </CompanionHostProvider>
      </QueryClientProvider>,
    );
    expect(screen.getByText('Yesterday')).toHaveAttribute('data-overdue', 'false');
    expect(title()).toHaveClass('is-done');
  });

  it('saves a chosen or cleared due date, a typed one on leaving it, and a changed description', async () => {
    const { store } = renderDetail();
    const due = screen.getByLabelText('Due date');
    // The picker: a choice and its clear button save at once.
    fireEvent.change(due, { target: { value: '' } });
    expect(store.editTask).toHaveBeenLastCalledWith('t1', { dueDate: null });
    fireEvent.change(due, { target: { value: '2026-12-21' } });
    expect(store.editTask).toHaveBeenLastCalledWith('t1', { dueDate: '2026-12-21' });
    store.editTask.mockClear();
    // Typed segment by segment: nothing until the field is left with a whole date.
    for (const value of ['', '0002-12-20', '0020-12-20', '0202-12-20', '2026-12-20']) {
      fireEvent.keyDown(due, { key: '2' });
      fireEvent.change(due, { target: { value } });
    }
    expect(store.editTask).not.toHaveBeenCalled();
    fireEvent.blur(due);
    expect(store.editTask.mock.calls).toEqual([['t1', { dueDate: '2026-12-20' }]]);

    store.editTask.mockClear();
    const description = screen.getByRole('textbox', { name: 'Description' });
    expect(description).toHaveAttribute('placeholder', 'Add a description…');
    await userEvent.clear(description);
    await userEvent.tab();
    expect(store.editTask).not.toHaveBeenCalled();
    await userEvent.type(description, 'Three sections');
    await userEvent.tab();
    expect(store.editTask).toHaveBeenCalledWith('t1', { description: 'Three sections' });
  });

  it('shows the header, the meta line and opens the task in the web app', async () => {
    const { props } = renderDetail();
    expect(screen.getByRole('heading', { name: 'Task' })).toBeInTheDocument();
    expect(screen.getByText('High')).toHaveClass('priority-badge');
    expect(screen.getByText('In progress')).toBeInTheDocument();
    expect(screen.getByText('Website')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Open in Brevora' }));
    expect(host.openExternal).toHaveBeenCalledWith(
      'https://app.brevora.test/projects/p1?view=tasks&task=t1',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(props.onBack).toHaveBeenCalled();
  });

  it.each([
    ['https://example.com/page?x=1', 'link'],
    ['chrome://settings', 'restricted'],
  ])('shows the source %s as a %s', (sourceUrl, kind) => {
    renderDetail({ task: task({ sourceUrl }) });
    if (kind === 'link') {
      const link = screen.getByRole('link', { name: 'example.com' });
      expect(link).toHaveAttribute('href', sourceUrl);
      expect(link).toHaveAttribute('title', sourceUrl);
      expect(link).toHaveAttribute('rel', 'noopener noreferrer');
      expect(link).toHaveAttribute('target', '_blank');
    } else {
      expect(screen.queryByRole('link')).toBeNull();
      expect(
        screen.getByText('Captured from a restricted page, so it cannot be opened.'),
      ).toBeInTheDocument();
    }
  });
});

describe('task detail: subtasks', () => {
  const subtask = (id: string, status: Task['status']) =>
    task({ id, title: `Step ${id}`, status, assignee: undefined });

  it('loads no subtasks until one is added, then loads them', async () => {
    const listSubtasks = vi.fn(async (): Promise<Task[]> => []);
    const client = fakeClient({ listSubtasks });
    const { invalidated } = renderDetail({}, client);
    expect(screen.getByRole('heading', { name: 'Subtasks' })).toBeInTheDocument();
    const entry = screen.getByRole('textbox', { name: 'Add a subtask' });
    await userEvent.type(entry, '   ');
    expect(screen.queryByRole('button', { name: 'Add' })).toBeNull();
    await userEvent.keyboard('{Enter}');
    expect(client.createTask).not.toHaveBeenCalled();
    expect(client.listSubtasks).not.toHaveBeenCalled();

    listSubtasks.mockResolvedValue([subtask('s9', 'TODO')]);
    await userEvent.clear(entry);
    await userEvent.type(entry, ' Book the venue {Enter}');
    expect(client.createTask).toHaveBeenCalledWith({
      projectId: 'p1',
      parentId: 't1',
      title: 'Book the venue',
    });
    await screen.findByText('Step s9');
    expect(client.listSubtasks).toHaveBeenCalledWith('p1', 't1');
    expect(entry).toHaveValue('');
    expect(events).toContain('subtask_added');
    expect(invalidated).toContainEqual(keys.allTasks('org1'));
  });

  it('counts open of total in the heading and toggles through the store', async () => {
    const client = fakeClient({
      listSubtasks: vi.fn(async () => [
        subtask('a', 'DONE'),
        subtask('b', 'TODO'),
        subtask('c', 'DONE'),
        subtask('d', 'IN_PROGRESS'),
        subtask('e', 'REVIEW'),
      ]),
    });
    const { store } = renderDetail({ task: task({ hasSubtasks: true }) }, client);
    expect(await screen.findByRole('heading', { name: 'Subtasks (3/5)' })).toBeInTheDocument();
    const rows = screen.getAllByRole('listitem').filter((li) => li.classList.contains('subtask'));
    await userEvent.click(within(rows[0]!).getByRole('button', { name: 'Reopen subtask' }));
    expect(store.setDone).toHaveBeenCalledWith(expect.objectContaining({ id: 'a' }), false);
    expect(
      within(rows[1]!).getByRole('button', { name: 'Assign Step b: Unassigned' }),
    ).toBeEnabled();
  });

  it('shows the failure of an add until the next keystroke', async () => {
    const client = fakeClient({
      createTask: vi.fn(async () => {
        throw { status: 0 };
      }),
    });
    renderDetail({}, client);
    const entry = screen.getByRole('textbox', { name: 'Add a subtask' });
    await userEvent.type(entry, 'Book the venue{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not add that subtask.');
    expect(entry).toHaveValue('Book the venue');
    await userEvent.type(entry, '!');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('task detail: reassigning', () => {
  const openMenu = async () => {
    await userEvent.click(screen.getByRole('button', { name: 'Assignee: Dana Whitfield' }));
    return screen.getByRole('group', { name: 'Assign to' });
  };

  it('assigns a person at once and closes the menu', async () => {
    const { client, invalidated } = renderDetail();
    const menu = await openMenu();
    await userEvent.click(await within(menu).findByRole('button', { name: 'Sam Ortiz' }));
    expect(client.reassignTask).toHaveBeenCalledWith('t1', 'u2');
    await waitFor(() => expect(screen.queryByRole('group', { name: 'Assign to' })).toBeNull());
    expect(events).toContain('task_reassigned');
    expect(invalidated).toContainEqual(keys.allTasks('org1'));
  });

  it('asks before delegating to an agent, and Cancel goes back to the list', async () => {
    const { client } = renderDetail();
    let menu = await openMenu();
    expect(
      within(menu).getByText('Agents appear here once you have delegated to them in the web app.'),
    ).toBeInTheDocument();
    const atlas = await within(menu).findByRole('button', { name: 'Atlas agent' });
    await userEvent.click(atlas);
    expect(
      within(menu).getByText(
        'Delegate to Atlas? This is an agent. It will start working on the task.',
      ),
    ).toBeInTheDocument();
    expect(client.reassignTask).not.toHaveBeenCalled();
    await userEvent.click(within(menu).getByRole('button', { name: 'Cancel' }));
    await userEvent.click(within(menu).getByRole('button', { name: 'Atlas agent' }));
    await userEvent.click(within(menu).getByRole('button', { name: 'Delegate' }));
    expect(client.reassignTask).toHaveBeenCalledWith('t1', 'ag1');
    await waitFor(() => expect(screen.queryByRole('group', { name: 'Assign to' })).toBeNull());
    menu = await openMenu();
    expect(within(menu).getByRole('button', { name: 'Sam Ortiz' })).toBeInTheDocument();
  });

  it('keeps the menu open with the message when the change fails', async () => {
    const client = fakeClient({
      reassignTask: vi.fn(async () => {
        throw httpError(403, JSON.stringify({ error: 'Only project members can be assigned.' }));
      }),
    });
    renderDetail({}, client);
    const menu = await openMenu();
    await userEvent.click(await within(menu).findByRole('button', { name: 'Sam Ortiz' }));
    expect(await within(menu).findByRole('alert')).toHaveTextContent(
      'Only project members can be assigned.',
    );
    expect(screen.getByRole('group', { name: 'Assign to' })).toBeInTheDocument();
  });
});

describe('task detail: agent source', () => {
  it('edits through the client, refreshes the delegated list and shows failures on top', async () => {
    const client = fakeClient({
      updateTask: vi.fn().mockRejectedValueOnce({ status: 403 }).mockResolvedValue(task()),
    });
    const { store, invalidated } = renderDetail({ source: 'agent' }, client);
    await userEvent.clear(title());
    await userEvent.type(title(), 'New title{Enter}');
    expect(client.updateTask).toHaveBeenCalledWith('t1', { title: 'New title' });
    expect(store.editTask).not.toHaveBeenCalled();
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'You do not have permission to save that change.',
    );
    expect(invalidated).toContainEqual(keys.delegated('org1'));

    const description = screen.getByRole('textbox', { name: 'Description' });
    await userEvent.type(description, ' now');
    await userEvent.tab();
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(client.updateTask).toHaveBeenLastCalledWith('t1', { description: 'Outline first now' });
  });

  it('offers the AI draft on agent tasks only', async () => {
    renderDetail({ source: 'agent' });
    expect(screen.getByRole('button', { name: 'Draft a reply' })).toBeInTheDocument();
  });

  it('treats a task assigned to a known agent as an agent task', async () => {
    renderDetail({ task: task({ assignee: { id: 'ag1', name: 'Atlas' } }) });
    expect(await screen.findByRole('button', { name: 'Draft a reply' })).toBeInTheDocument();
  });
});

describe('task detail: offline', () => {
  it('shows everything read-only, fetches nothing and offers no new comment', () => {
    const client = fakeClient();
    renderDetail({ readOnly: true, task: task({ hasSubtasks: true }) }, client);
    expect(title()).toHaveAttribute('readonly');
    expect(screen.getByLabelText('Due date')).toHaveAttribute('readonly');
    expect(screen.getByRole('textbox', { name: 'Description' })).toHaveAttribute('readonly');
    expect(screen.queryByRole('button', { name: /^Assignee/ })).toBeNull();
    expect(screen.getByText('Dana Whitfield')).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: 'Add a subtask' })).toBeNull();
    expect(screen.queryByRole('textbox', { name: 'Add a comment' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Attach' })).toBeNull();
    for (const fn of [
      client.listSubtasks,
      client.listComments,
      client.listTaskAttachments,
      client.getProjectMembers,
    ]) {
      expect(fn).not.toHaveBeenCalled();
    }
  });
});
