import { memo, useCallback, useEffect, useMemo, useRef } from 'react';
import { agentPeople } from '../../core/agentWork';
import { webAppPage } from '../../core/links';
import { detailContent, findOpenTask } from '../../core/mainWindow/detailPane';
import { modalDialogOpen, paletteMayOpen, windowKeyAction } from '../../core/mainWindow/keys';
import { detailPaneWidth } from '../../core/mainWindow/layout';
import { paletteCommands } from '../../core/mainWindow/paletteCommands';
import { promotedNoticeText, type Tab } from '../../core/mainWindow/windowState';
import type { StoredToken } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import type { AuthFailure } from '../../core/session';
import { followTheme } from '../../core/theme';
import { track } from '../../core/track';
import { useOpenIssueCount } from '../../state/issueQueries';
import { MainWindowProvider, useMainWindowApi, useWindowWidth } from '../../state/mainWindowApi';
import { useCompanionFeed } from '../../state/useCompanionFeed';
import { useHotkeyProblem } from '../../state/useHotkeyProblem';
import { SettingsContext, useMountedSettingsHolder, useSettings } from '../../state/useSettings';
import { useSessionClient } from '../../state/useSessionClient';
import { useTrayStatus } from '../../state/useTrayStatus';
import { useWorkspaceIdentity } from '../../state/useWorkspaceIdentity';
import { desktopSettingsShell } from '../../state/settingsShell';
import { useCompanionHost } from '../../shared/CompanionHost';
import { CompactHeader } from './CompactHeader';
import { ResizeHandle } from './ResizeHandle';
import { Sidebar } from './Sidebar';
import { TasksTab } from './TasksTab';
import { ViewHeader } from './ViewHeader';
import { viewSlots } from './viewSlots';
import './mainWindow.css';

export interface MainWindowProps {
  session: StoredToken;
  notice?: AuthFailure;
  signOut(orgId: string): void;
  applyAuthFailure(failure: AuthFailure): void;
  /** The session's client; made from the session when not given. */
  client?: ServiceClient;
}

const ISSUE_HEADER = (n: number) => (n > 0 ? `${n} open` : 'None open');

/**
 * The signed-in window: sidebar (or compact header and tab strip when narrow), the notice
 * banner, the active tab's view and the details pane, with the wiring between them. Each
 * mounting reads the stored settings afresh.
 */
export function MainWindow(props: MainWindowProps) {
  const settings = useMountedSettingsHolder();
  return (
    <SettingsContext.Provider value={settings}>
      <MainWindowFrame {...props} />
    </SettingsContext.Provider>
  );
}

function MainWindowFrame({
  session,
  notice,
  signOut,
  applyAuthFailure,
  client: givenClient,
}: MainWindowProps) {
  const host = useCompanionHost();
  const client = useSessionClient(session, givenClient);
  const [settings, writeSettings] = useSettings();
  const pollSeconds = settings.pollSeconds;
  const orgId = session.org_id;

  const api = useMainWindowApi(session, client, pollSeconds);
  const { store, delegated, projects, projectView, state, dispatch, layout } = api;
  const feed = useCompanionFeed(client, orgId, pollSeconds);
  const openIssues = useOpenIssueCount(orgId, client, store.offline);
  const identity = useWorkspaceIdentity(session);
  const hotkeyProblem = useHotkeyProblem();
  useTrayStatus(orgId, store);
  const width = useWindowWidth();

  // Auth failures of the task list end or flag the session; other queries' are not forwarded.
  const { authFailure } = store;
  useEffect(() => {
    if (authFailure) applyAuthFailure(authFailure);
  }, [authFailure, applyAuthFailure]);

  useEffect(() => {
    if (hotkeyProblem) dispatch({ type: 'hotkeyProblem', problem: hotkeyProblem });
  }, [hotkeyProblem, dispatch]);

  useEffect(() => {
    let live = true;
    desktopSettingsShell
      .appVersion()
      .then((version) => {
        if (live) dispatch({ type: 'appVersion', version });
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [dispatch]);

  useEffect(() => followTheme(settings.theme), [settings.theme]);

  // Arriving on the inbox is a usage event.
  const lastTab = useRef<Tab>(state.tab);
  useEffect(() => {
    if (state.tab !== lastTab.current && state.tab === 'inbox') track('inbox_opened');
    lastTab.current = state.tab;
  }, [state.tab]);

  const openTask = findOpenTask(
    state.openTaskId,
    store.grouped,
    projectView.tasks,
    state.lookedUpTask,
  );

  const commands = useMemo(
    () => paletteCommands(store.grouped, projects.projects),
    [store.grouped, projects.projects],
  );

  const runCommand = (id: string) => {
    dispatch({ type: 'palette', open: false });
    if (id === 'nav-tasks') dispatch({ type: 'tab', tab: 'tasks' });
    else if (id === 'nav-agents') dispatch({ type: 'tab', tab: 'agents' });
    else if (id === 'nav-issues') dispatch({ type: 'tab', tab: 'issues' });
    else if (id === 'nav-inbox') dispatch({ type: 'tab', tab: 'inbox' });
    else if (id === 'act-quickadd') api.focusQuickAdd();
    else if (id === 'act-settings') dispatch({ type: 'settings', open: true });
    else if (id === 'act-shortcuts') dispatch({ type: 'shortcutsHelp', open: true });
    else if (id === 'act-refresh') store.refetch();
    else if (id.startsWith('proj-')) {
      dispatch({ type: 'tab', tab: 'tasks' });
      dispatch({ type: 'projectFilter', projectId: id.slice('proj-'.length) });
    } else if (id.startsWith('task-')) {
      const taskId = id.slice('task-'.length);
      track('task_detail_opened', { source: 'palette' });
      dispatch({ type: 'tab', tab: 'tasks' });
      dispatch({ type: 'openTask', taskId });
    }
  };

  // "?" and Ctrl+K over the whole window.
  const stateRef = useRef(state);
  stateRef.current = state;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = windowKeyAction(
        {
          key: event.key,
          metaKey: event.metaKey,
          ctrlKey: event.ctrlKey,
          altKey: event.altKey,
          target: event.target as HTMLElement | null,
          modalOpen: modalDialogOpen(document),
        },
        stateRef.current.paletteOpen,
      );
      if (action === 'shortcuts') {
        event.preventDefault();
        dispatch({ type: 'shortcutsHelp', open: true });
      } else if (action === 'palette') {
        event.preventDefault();
        const current = stateRef.current;
        if (!paletteMayOpen(current)) return;
        if (!current.paletteOpen) track('command_palette_opened');
        dispatch({ type: 'palette', open: !current.paletteOpen });
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [dispatch]);

  // The window draws again at every change of the task store; what it hands the sidebar,
  // header, handles and panes stays the same object unless its own values changed.
  const openDashboard = useCallback(
    () => host.openExternal(webAppPage(host.appBaseUrl, '/dashboard')),
    [host],
  );
  const openSettings = useCallback(() => dispatch({ type: 'settings', open: true }), [dispatch]);
  const doSignOut = useCallback(() => signOut(orgId), [signOut, orgId]);
  const onTab = useCallback((tab: Tab) => dispatch({ type: 'tab', tab }), [dispatch]);
  const storeSidebarWidth = useCallback(
    (w: number) => writeSettings({ sidebarWidth: w }),
    [writeSettings],
  );
  const storeDetailWidth = useCallback(
    (w: number) => writeSettings({ detailWidth: w }),
    [writeSettings],
  );

  const activeDelegated = delegated.activeCount;
  const anyBlocked = delegated.blocked.length > 0;
  const unread = feed.unread;
  const counts = useMemo(
    () => ({ openTotal: store.openTotal, activeDelegated, anyBlocked, openIssues, unread }),
    [store.openTotal, activeDelegated, anyBlocked, openIssues, unread],
  );

  const detailHandlers = useMemo<DetailHandlers>(
    () => ({
      closeTask: () => dispatch({ type: 'openTask', taskId: null }),
      closeAgentTask: () => dispatch({ type: 'openAgentTask', taskId: null }),
      toList: () => dispatch({ type: 'issuesView', view: { kind: 'list' } }),
      onLogged: (issue) => {
        writeSettings({ issueProjectFilter: issue.projectId || null });
        dispatch({ type: 'issuesView', view: { kind: 'detail', issueId: issue.id } });
      },
      closeIdea: () => dispatch({ type: 'openIdea', ideaId: null }),
      onPromoted: (title) => dispatch({ type: 'promotedNotice', text: promotedNoticeText(title) }),
      extraAssignees: agentPeople(delegated.tasks),
    }),
    [dispatch, writeSettings, delegated.tasks],
  );
  const { defaultProjectId } = settings;
  const pane = useMemo(
    () =>
      renderDetail(
        detailContent(state, openTask, delegated.tasks, defaultProjectId),
        detailHandlers,
      ),
    [state, openTask, delegated.tasks, defaultProjectId, detailHandlers],
  );

  const sidebarWidth = settings.sidebarWidth;
  // While a handle is dragged its live width comes through a CSS variable; the limit stays.
  const paneMax = detailPaneWidth(width, layout.wide ? sidebarWidth : 0, Number.MAX_SAFE_INTEGER);
  const paneWidth = `min(var(--mw-detail-live, ${settings.detailWidth}px), ${paneMax}px)`;

  const Feedback = viewSlots.feedback;
  const SettingsView = viewSlots.settings;
  const Palette = viewSlots.palette;
  const ShortcutsHelp = viewSlots.shortcutsHelp;

  const background = useMemo(() => viewSlots.background.map((Work, i) => <Work key={i} />), []);

  let body;
  if (state.feedback.open && Feedback) {
    body = <Feedback onClose={() => dispatch({ type: 'feedback', change: { open: false } })} />;
  } else if (state.settingsOpen && SettingsView) {
    body = <SettingsView onClose={() => dispatch({ type: 'settings', open: false })} />;
  } else {
    body = (
      <div className="mw">
        {layout.wide ? (
          <>
            <Sidebar
              width={sidebarWidth}
              identity={identity}
              email={session.email}
              counts={counts}
              grouped={store.grouped}
              onOpenDashboard={openDashboard}
              onOpenSettings={openSettings}
              onSignOut={doSignOut}
            />
            <ResizeHandle
              label="Resize sidebar"
              target="sidebar"
              width={sidebarWidth}
              onStore={storeSidebarWidth}
            />
          </>
        ) : null}
        <div className="mw-main">
          {layout.wide ? null : (
            <CompactHeader
              identity={identity}
              email={session.email}
              counts={counts}
              tab={state.tab}
              onTab={onTab}
              onOpenDashboard={openDashboard}
              onOpenSettings={openSettings}
              onSignOut={doSignOut}
            />
          )}
          {notice ? (
            <div className="notice-banner" role="status">
              {notice.message}
            </div>
          ) : null}
          <div className="mw-view">
            <TabView tab={state.tab} wide={layout.wide} openIssues={openIssues} />
          </div>
        </div>
        {pane ? (
          <>
            {layout.paneBeside ? (
              <ResizeHandle
                label="Resize details pane"
                target="detail"
                width={settings.detailWidth}
                onStore={storeDetailWidth}
              />
            ) : null}
            <aside
              className={layout.paneBeside ? 'mw-details' : 'mw-details mw-details-cover'}
              aria-label="Details"
              style={layout.paneBeside ? { width: paneWidth } : undefined}
            >
              {pane}
            </aside>
          </>
        ) : null}
      </div>
    );
  }

  return (
    <MainWindowProvider value={api}>
      {body}
      {background}
      {state.paletteOpen && Palette ? (
        <Palette
          commands={commands}
          onRun={runCommand}
          onClose={() => dispatch({ type: 'palette', open: false })}
        />
      ) : null}
      {state.shortcutsHelpOpen && ShortcutsHelp ? (
        <ShortcutsHelp onClose={() => dispatch({ type: 'shortcutsHelp', open: false })} />
      ) : null}
    </MainWindowProvider>
  );
}

interface DetailHandlers {
  closeTask(): void;
  closeAgentTask(): void;
  toList(): void;
  onLogged(issue: { id: string; projectId: string | null }): void;
  closeIdea(): void;
  onPromoted(title: string): void;
  extraAssignees: ReturnType<typeof agentPeople>;
}

/** The pane's content through its slot; null when nothing is open or its view is not built. */
function renderDetail(content: ReturnType<typeof detailContent>, h: DetailHandlers) {
  const slots = viewSlots.detail;
  if (!content) return null;
  switch (content.kind) {
    case 'task':
    case 'agentTask': {
      const TaskDetail = slots.task;
      if (!TaskDetail) return null;
      const agent = content.kind === 'agentTask';
      return (
        <TaskDetail
          key={content.task.id}
          task={content.task}
          agent={agent}
          extraAssignees={h.extraAssignees}
          onClose={agent ? h.closeAgentTask : h.closeTask}
        />
      );
    }
    case 'issue': {
      const IssueDetail = slots.issue;
      return IssueDetail ? (
        <IssueDetail key={content.issueId} issueId={content.issueId} onClose={h.toList} />
      ) : null;
    }
    case 'issueLog': {
      const IssueLog = slots.issueLog;
      return IssueLog ? (
        <IssueLog projectId={content.projectId} onLogged={h.onLogged} onCancel={h.toList} />
      ) : null;
    }
    case 'idea': {
      const IdeaDetail = slots.idea;
      return IdeaDetail ? (
        <IdeaDetail
          key={content.ideaId}
          ideaId={content.ideaId}
          onClose={h.closeIdea}
          onPromoted={h.onPromoted}
        />
      ) : null;
    }
  }
}

/** The active tab's view; the view header of Issues and Ideas when wide. */
const TabView = memo(function TabView({
  tab,
  wide,
  openIssues,
}: {
  tab: Tab;
  wide: boolean;
  openIssues: number;
}) {
  if (tab === 'tasks') return <TasksTab />;
  const View = viewSlots.tabs[tab];
  if (!View) return null;
  const header =
    tab === 'issues' ? (
      <ViewHeader title="Issues" count={ISSUE_HEADER(openIssues)} />
    ) : tab === 'ideas' ? (
      <ViewHeader title="Ideas" />
    ) : null;
  return (
    <>
      {wide ? header : null}
      <View />
    </>
  );
});
