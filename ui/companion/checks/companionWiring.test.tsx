import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { setClock } from '../../core/clock';
import type { CompanionNotification } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { createSettingsHolder } from '../../core/settings';
import { memoryStorage } from '../../core/testing/memoryStorage';
import { TRACK_EVENT, type TrackDetail } from '../../core/track';
import { SettingsContext } from '../../state/useSettings';
import {
  fakeClient,
  makeHost,
  SESSION,
  setWindowWidth,
  task,
  type FakeClient,
} from '../../tasks/testing/mainWindowFixture';
import { CompanionHostProvider } from '../../shared/CompanionHost';
import { MainWindow } from '../mainWindow/MainWindow';
import { viewSlots, type TaskDetailSlotProps } from '../mainWindow/viewSlots';

vi.setConfig({ testTimeout: 20_000 });

const NOW = Date.parse('2026-03-11T12:00:00');

function TestDetail({ task: t, agent }: TaskDetailSlotProps) {
  return (
    <p>
      Detail of {t.title}
      {agent ? ' (agent)' : ''}
    </p>
  );
}

function note(id: string, over: Partial<CompanionNotification>): CompanionNotification {
  return {
    id,
    type: 'COMMENT_ADDED',
    title: `Note ${id}`,
    body: null,
    read: false,
    createdAt: new Date(NOW - 60_000).toISOString(),
    kind: null,
    taskId: null,
    issueId: null,
    projectId: null,
    projectName: null,
    ...over,
  };
}

function renderWindow(client: FakeClient, settings: Record<string, unknown> = {}) {
  setWindowWidth(1280);
  const storage = memoryStorage();
  storage.setItem('brevora.settings', JSON.stringify(settings));
  const holder = createSettingsHolder(storage);
  const queryClient = new QueryClient({
    defaultOptions: { queries: { retry: false, refetchOnWindowFocus: false } },
  });
  const events: TrackDetail[] = [];
  const onTrack = (e: Event) => events.push((e as CustomEvent<TrackDetail>).detail);
  window.addEventListener(TRACK_EVENT, onTrack);
  render(
    <CompanionHostProvider host={makeHost()}>
      <SettingsContext.Provider value={holder}>
        <QueryClientProvider client={queryClient}>
          <MainWindow
            session={SESSION}
            signOut={vi.fn()}
            applyAuthFailure={vi.fn()}
            client={client as unknown as ServiceClient}
          />
        </QueryClientProvider>
      </SettingsContext.Provider>
    </CompanionHostProvider>,
  );
  return {
    settings: holder,
    events: () => events.map((e) => e.event),
    detach: () => window.removeEventListener(TRACK_EVENT, onTrack),
  };
}

const sidebar = () => screen.getByRole('navigation', { name: 'Sidebar' });

beforeEach(() => {
  localStorage.clear();
  setClock(() => NOW);
  viewSlots.detail.task = TestDetail;
});
afterEach(() => {
  setClock(null);
  viewSlots.detail.task = null;
});

describe('agents tab in the window', () => {
  const DELEGATED = [
    task({
      id: 'b1',
      title: 'Pick a host',
      status: 'BLOCKED',
      assignee: { id: 'a', name: 'Atlas' },
    }),
    task({
      id: 'r1',
      title: 'Tidy docs',
      status: 'IN_PROGRESS',
      assignee: { id: 'q', name: 'Quill' },
    }),
    task({
      id: 'd1',
      title: 'Wrote the summary',
      status: 'DONE',
      completedAt: new Date(NOW - 3_600_000).toISOString(),
      assignee: { id: 'q', name: 'Quill' },
    }),
  ];

  it('switches to the agents tab once for a due brief; a row opens the task in agent mode', async () => {
    const client = fakeClient([], {
      listDelegatedToAgents: async () => ({ tasks: DELEGATED, total: 3 }),
    });
    const w = renderWindow(client);
    expect(
      await screen.findByRole('region', {
        name: 'While you were away, your agents finished 1 task.',
      }),
    ).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Agents' })).toBeInTheDocument();
    expect(screen.getByText('2 active')).toBeInTheDocument();
    expect(screen.getByText('1 needs you')).toBeInTheDocument();
    expect(w.events()).toContain('agent_brief_shown');

    await userEvent.click(screen.getByRole('button', { name: 'Pick a host' }));
    const details = await screen.findByRole('complementary', { name: 'Details' });
    expect(details).toHaveTextContent('Detail of Pick a host (agent)');
    expect(w.events()).toContain('agent_detail_opened');

    await userEvent.click(
      within(screen.getByRole('group', { name: 'Filter agent work' })).getByRole('button', {
        name: /^Done/,
      }),
    );
    expect(w.settings.get().agentFilter).toBe('done');

    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(w.settings.get().lastAgentBriefSeenAt).toBe(NOW);
    expect(screen.queryByRole('region', { name: /While you were away/ })).toBeNull();

    // Once per mount: back on tasks, the window stays there.
    await userEvent.click(within(sidebar()).getByRole('button', { name: /^My tasks/ }));
    expect(within(sidebar()).getByRole('button', { name: /^My tasks/ })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    w.detach();
  });
});

describe('inbox tab in the window', () => {
  const KNOWN = task({
    id: 't9',
    title: 'Run payroll',
    dueDate: '2026-03-11',
    project: { id: 'p2', name: 'Payroll', color: null, status: 'ACTIVE' },
  });

  it('marks a clicked row read and opens its task with the project filter; issues open in the app', async () => {
    const feed = {
      notifications: [
        note('n1', { title: 'Ann mentioned you', kind: 'mention', taskId: 't9' }),
        note('n2', { title: 'Look at this issue', issueId: 'iss_1' }),
      ],
      unread: 2,
      unreadCapped: false,
    };
    const mark = vi.fn(async () => ({ updated: 1 }));
    const client = fakeClient([KNOWN], {
      listCompanionNotifications: async () => feed,
      markCompanionNotificationsRead: mark,
    });
    const w = renderWindow(client);
    await userEvent.click(await within(sidebar()).findByRole('button', { name: 'Inbox 2' }));
    expect(await screen.findByText('2 unread')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: /Ann mentioned you/ }));
    expect(mark).toHaveBeenCalledWith({ ids: ['n1'] });
    expect(await screen.findByText('Detail of Run payroll')).toBeInTheDocument();
    expect(within(sidebar()).getByRole('button', { name: /^Payroll/ })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(within(sidebar()).getByRole('button', { name: 'Inbox 1' })).toBeInTheDocument();

    await userEvent.click(within(sidebar()).getByRole('button', { name: 'Inbox 1' }));
    await userEvent.click(await screen.findByRole('button', { name: /Look at this issue/ }));
    await waitFor(() =>
      expect(within(sidebar()).getByRole('button', { name: /^Issues/ })).toHaveAttribute(
        'aria-pressed',
        'true',
      ),
    );
    expect(w.events()).toEqual(expect.arrayContaining(['inbox_opened', 'task_detail_opened']));
    w.detach();
  });

  it('"Mark all read" records its count and marks everything read', async () => {
    const feed = {
      notifications: [note('n1', {}), note('n2', { read: true }), note('n3', {})],
      unread: 2,
      unreadCapped: false,
    };
    const mark = vi.fn(async () => ({ updated: 2 }));
    const client = fakeClient([], {
      listCompanionNotifications: async () => feed,
      markCompanionNotificationsRead: mark,
    });
    const w = renderWindow(client, { agentAlertsEnabled: false });
    await userEvent.click(await within(sidebar()).findByRole('button', { name: 'Inbox 2' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Mark all read' }));
    expect(await screen.findByText('All read')).toBeInTheDocument();
    expect(mark).toHaveBeenCalledWith({ all: true });
    expect(screen.queryByRole('button', { name: 'Mark all read' })).toBeNull();
    expect(screen.queryByText('Unread')).toBeNull();
    expect(w.events()).toContain('inbox_marked_read');
    w.detach();
  });
});
