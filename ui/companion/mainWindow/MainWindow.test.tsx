import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServiceClient } from '../../core/serviceClient';
import { httpError } from '../../core/serviceError';
import { normalizeIdea, normalizeIssue } from '../../core/records';
import { createSettingsHolder } from '../../core/settings';
import { memoryStorage } from '../../core/testing/memoryStorage';
import { TRACK_EVENT } from '../../core/track';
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
import { MainWindow } from './MainWindow';
import { viewSlots, type TaskDetailSlotProps } from './viewSlots';

vi.setConfig({ testTimeout: 20_000 });

const TASKS = [
  task({ id: 'a', title: 'Write the brief', dueDate: null }),
  task({ id: 'b', title: 'Review the deck', dueDate: null }),
  task({ id: 'c', title: 'Old chore', status: 'DONE' }),
];

function renderWindow(
  client: FakeClient = fakeClient(TASKS),
  options: { width?: number; notice?: Parameters<typeof MainWindow>[0]['notice'] } = {},
) {
  setWindowWidth(options.width ?? 1280);
  const host = makeHost();
  const settings = createSettingsHolder(memoryStorage());
  const signOut = vi.fn();
  const applyAuthFailure = vi.fn();
  const queryClient = new QueryClient({
    defaultOptions: { queries: { retry: false, refetchOnWindowFocus: false } },
  });
  render(
    <CompanionHostProvider host={host}>
      <SettingsContext.Provider value={settings}>
        <QueryClientProvider client={queryClient}>
          <MainWindow
            session={SESSION}
            notice={options.notice}
            signOut={signOut}
            applyAuthFailure={applyAuthFailure}
            client={client as unknown as ServiceClient}
          />
        </QueryClientProvider>
      </SettingsContext.Provider>
    </CompanionHostProvider>,
  );
  return { client, host, settings, signOut, applyAuthFailure };
}

function TestDetail({ task: t, onClose }: TaskDetailSlotProps) {
  return (
    <div>
      <p>Detail of {t.title}</p>
      <button type="button" onClick={onClose}>
        Close detail
      </button>
    </div>
  );
}

beforeEach(() => localStorage.clear());
const issueLogSlot = viewSlots.detail.issueLog;
afterEach(() => {
  viewSlots.detail.issueLog = issueLogSlot;
  viewSlots.detail.task = null;
  viewSlots.palette = null;
});

describe('the wide window', () => {
  it('shows the workspace, navigation with counts, projects, and signs out', async () => {
    const client = fakeClient(TASKS, {
      listDelegatedToAgents: async () => ({
        tasks: [task({ id: 'g', status: 'BLOCKED', assignee: { id: 'ag', name: 'Scout' } })],
        total: 1,
      }),
    });
    const { signOut, host } = renderWindow(client);
    const sidebar = screen.getByRole('navigation', { name: 'Sidebar' });
    expect(within(sidebar).getByText('Northwind')).toBeInTheDocument();
    expect(within(sidebar).getByText('dana@example.test')).toBeInTheDocument();
    const myTasks = await within(sidebar).findByRole('button', { name: 'My tasks 2' });
    expect(myTasks).toHaveAttribute('aria-pressed', 'true');
    const agents = await within(sidebar).findByRole('button', {
      name: 'Agents Needs your attention 1',
    });
    expect(agents).toHaveAttribute('aria-pressed', 'false');
    expect(within(sidebar).getByRole('button', { name: 'Ideas' })).toBeInTheDocument();
    expect(within(sidebar).getByRole('button', { name: 'Inbox' })).toBeInTheDocument();
    expect(await within(sidebar).findByRole('button', { name: 'Website 2' })).toHaveAttribute(
      'aria-pressed',
      'false',
    );

    await userEvent.click(within(sidebar).getByRole('button', { name: 'Open Brevora' }));
    expect(host.opened).toEqual(['http://localhost:3001/dashboard']);
    await userEvent.click(within(sidebar).getByRole('button', { name: 'Sign out' }));
    expect(signOut).toHaveBeenCalledWith('org_1');
  });

  it('a project entry filters the list to it, and pressing it again clears the filter', async () => {
    renderWindow();
    const entry = await screen.findByRole('button', { name: 'Website 2' });
    await userEvent.click(entry);
    expect(entry).toHaveAttribute('aria-pressed', 'true');
    expect(await screen.findByRole('heading', { name: 'Website' })).toBeInTheDocument();
    await userEvent.click(entry);
    expect(await screen.findByRole('heading', { name: 'My tasks' })).toBeInTheDocument();
  });

  it('the sidebar handle stores its clamped width', async () => {
    const { settings } = renderWindow();
    const handle = screen.getByRole('separator', { name: 'Resize sidebar' });
    fireEvent.mouseDown(handle, { button: 0, clientX: 240 });
    fireEvent.mouseMove(window, { clientX: 900 });
    fireEvent.mouseUp(window, { clientX: 900 });
    expect(settings.get().sidebarWidth).toBe(460);
    handle.focus();
    await userEvent.keyboard('{ArrowLeft}');
    expect(settings.get().sidebarWidth).toBe(444);
  });
});

describe('the narrow window', () => {
  it('has a compact header and a tab strip instead of the sidebar', async () => {
    const { signOut } = renderWindow(undefined, { width: 700 });
    expect(screen.queryByRole('navigation', { name: 'Sidebar' })).not.toBeInTheDocument();
    expect(screen.queryByRole('separator')).not.toBeInTheDocument();
    const tabs = screen.getByRole('tablist', { name: 'Views' });
    expect(
      within(tabs)
        .getAllByRole('tab')
        .map((t) => t.textContent),
    ).toEqual([expect.stringMatching(/^My tasks/), 'Agents', 'Issues', 'Inbox', 'Ideas']);
    expect(await within(tabs).findByRole('tab', { name: 'My tasks 2' })).toHaveAttribute(
      'aria-selected',
      'true',
    );

    const events: string[] = [];
    const onTrack = (e: Event) => events.push((e as CustomEvent).detail.event);
    window.addEventListener(TRACK_EVENT, onTrack);
    await userEvent.click(within(tabs).getByRole('tab', { name: 'Inbox' }));
    window.removeEventListener(TRACK_EVENT, onTrack);
    expect(within(tabs).getByRole('tab', { name: 'Inbox' })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    expect(events).toContain('inbox_opened');

    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(signOut).toHaveBeenCalledWith('org_1');
  });
});

describe('the details pane', () => {
  it.each([
    [1280, false],
    [900, true],
  ])('at %i px wide covers the list: %s', async (width, covers) => {
    viewSlots.detail.task = TestDetail;
    renderWindow(undefined, { width });
    await userEvent.click(await screen.findByRole('button', { name: 'Review the deck' }));
    const pane = screen.getByRole('complementary', { name: 'Details' });
    expect(within(pane).getByText('Detail of Review the deck')).toBeInTheDocument();
    expect(pane.classList.contains('mw-details-cover')).toBe(covers);
    expect(screen.queryByRole('separator', { name: 'Resize details pane' }) !== null).toBe(!covers);
    await userEvent.click(within(pane).getByRole('button', { name: 'Close detail' }));
    expect(screen.queryByRole('complementary', { name: 'Details' })).not.toBeInTheDocument();
  });

  it('logs an issue for the filtered project: stored filter, log form preset, issues tab', async () => {
    viewSlots.detail.issueLog = ({ projectId }) => <p>Log form for {projectId}</p>;
    // An issue of the project keeps the stored filter valid once the issues load.
    const issue = normalizeIssue({ id: 'i1', title: 'Payslips late', projectId: 'p2' });
    const { settings } = renderWindow(
      fakeClient(TASKS, { listIssues: async () => ({ issues: [issue], total: 1 }) }),
    );
    const sidebar = screen.getByRole('navigation');
    expect(screen.queryByRole('button', { name: 'Log an issue' })).not.toBeInTheDocument();
    await userEvent.click(await within(sidebar).findByRole('button', { name: /^Payroll/ }));
    const events: string[] = [];
    const onTrack = (e: Event) => events.push((e as CustomEvent).detail.event);
    window.addEventListener(TRACK_EVENT, onTrack);
    const log = screen.getByRole('button', { name: 'Log an issue' });
    expect(log).toHaveAttribute('title', 'Log an issue in Payroll');
    await userEvent.click(log);
    window.removeEventListener(TRACK_EVENT, onTrack);
    expect(events).toContain('issue_log_opened_from_project');
    expect(settings.get().issueProjectFilter).toBe('p2');
    expect(within(sidebar).getByRole('button', { name: /^Issues/ })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    const pane = screen.getByRole('complementary', { name: 'Details' });
    expect(within(pane).getByText('Log form for p2')).toBeInTheDocument();
  });

  it('leaving the tasks tab closes the open task', async () => {
    viewSlots.detail.task = TestDetail;
    renderWindow();
    await userEvent.click(await screen.findByRole('button', { name: 'Write the brief' }));
    expect(screen.getByRole('complementary', { name: 'Details' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Ideas' }));
    await userEvent.click(screen.getByRole('button', { name: 'My tasks 2' }));
    expect(screen.queryByRole('complementary', { name: 'Details' })).not.toBeInTheDocument();
  });
});

describe('ideas', () => {
  it('an idea saved from the quick-add field is on the ideas tab at once', async () => {
    let ideas: unknown[] = [];
    const client = fakeClient(TASKS, {
      listIdeas: async () => ideas.map(normalizeIdea),
      createIdea: async ({ title }: { title: string }) => {
        const made = { id: 'ida_7', title, status: 'NEW', visibility: 'PRIVATE' };
        ideas = [made];
        return normalizeIdea(made);
      },
    });
    renderWindow(client);
    const sidebar = screen.getByRole('navigation', { name: 'Sidebar' });
    await userEvent.click(within(sidebar).getByRole('button', { name: 'Ideas' }));
    expect(await screen.findByText(/^No ideas yet\./)).toBeInTheDocument();

    await userEvent.click(within(sidebar).getByRole('button', { name: /^My tasks/ }));
    await userEvent.type(
      await screen.findByRole('textbox', { name: 'Add a task' }),
      'Weekly demo hour',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Save as idea' }));
    expect(await screen.findByText(/Idea saved\./)).toBeInTheDocument();

    await userEvent.click(within(sidebar).getByRole('button', { name: 'Ideas' }));
    expect(await screen.findByRole('button', { name: /Weekly demo hour/ })).toBeInTheDocument();
  });
});

describe('keys over the whole window', () => {
  it('Ctrl+K toggles the palette, but not while a task is open', async () => {
    viewSlots.detail.task = TestDetail;
    viewSlots.palette = ({ commands, onClose }) => (
      <div role="dialog" aria-label="Palette">
        {commands.length} commands
        <button type="button" onClick={onClose}>
          Close palette
        </button>
      </div>
    );
    renderWindow();
    await screen.findByRole('button', { name: 'Write the brief' });
    await userEvent.keyboard('{Control>}k{/Control}');
    expect(screen.getByRole('dialog', { name: 'Palette' })).toHaveTextContent(
      // 8 fixed commands, 2 projects, 3 tasks.
      '13 commands',
    );
    await userEvent.keyboard('{Control>}K{/Control}');
    expect(screen.queryByRole('dialog', { name: 'Palette' })).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Write the brief' }));
    await userEvent.keyboard('{Control>}k{/Control}');
    expect(screen.queryByRole('dialog', { name: 'Palette' })).not.toBeInTheDocument();
  });

  it('with the shortcuts help open, the list keys act on nothing behind it', async () => {
    const { client } = renderWindow();
    await screen.findByRole('button', { name: 'Write the brief' });
    await userEvent.keyboard('j?');
    expect(screen.getByRole('dialog', { name: 'Keyboard shortcuts' })).toBeInTheDocument();
    await userEvent.keyboard('xs');
    expect(client.completeTask).not.toHaveBeenCalled();
    expect(client.updateTask).not.toHaveBeenCalled();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Keyboard shortcuts' })).not.toBeInTheDocument();
    await userEvent.keyboard('x');
    await waitFor(() => expect(client.completeTask).toHaveBeenCalledWith('a'));
  });

  it('with the shortcuts help open, Ctrl+K opens no palette behind it; Escape still closes it', async () => {
    viewSlots.palette = () => <div role="dialog" aria-label="Palette" />;
    renderWindow();
    await screen.findByRole('button', { name: 'Write the brief' });
    await userEvent.keyboard('?');
    const help = screen.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await userEvent.keyboard('{Control>}k{/Control}?');
    expect(screen.queryByRole('dialog', { name: 'Palette' })).not.toBeInTheDocument();
    expect(screen.getAllByRole('dialog')).toEqual([help]);
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await userEvent.keyboard('{Control>}k{/Control}');
    expect(screen.getByRole('dialog', { name: 'Palette' })).toBeInTheDocument();
  });
});

describe('settings', () => {
  it('are read afresh each time the window mounts, as after a sign-out and back', async () => {
    localStorage.setItem('brevora.settings', JSON.stringify({ defaultProjectId: 'p1' }));
    const mount = () =>
      render(
        <CompanionHostProvider host={makeHost()}>
          <QueryClientProvider client={new QueryClient()}>
            <MainWindow
              session={SESSION}
              signOut={vi.fn()}
              applyAuthFailure={vi.fn()}
              client={fakeClient(TASKS) as unknown as ServiceClient}
            />
          </QueryClientProvider>
        </CompanionHostProvider>,
      );
    const first = mount();
    expect(await screen.findByRole('button', { name: 'Project: Website' })).toBeInTheDocument();
    first.unmount();
    // Meanwhile the quick-add window stored another default project.
    localStorage.setItem('brevora.settings', JSON.stringify({ defaultProjectId: 'p2' }));
    mount();
    expect(await screen.findByRole('button', { name: 'Project: Payroll' })).toBeInTheDocument();
  });
});

describe('session', () => {
  it('forwards an auth failure of the task list, and shows a notice in the banner', async () => {
    const client = fakeClient([], { listMyTasks: async () => Promise.reject(httpError(401, '')) });
    const { applyAuthFailure } = renderWindow(client, {
      notice: { kind: 'suspended', orgId: 'org_1', message: 'This workspace is suspended.' },
    });
    expect(screen.getByText('This workspace is suspended.')).toHaveClass('notice-banner');
    await waitFor(() =>
      expect(applyAuthFailure).toHaveBeenCalledWith({
        kind: 'reauth',
        orgId: 'org_1',
        message: 'Request failed (HTTP 401)',
      }),
    );
  });
});
