// What the main window hands the views inside it: the session and its client, the task store,
// the project list, the delegated tasks, the window's state with its dispatcher and layout, and
// the wiring between views. Views of any folder read it through `useMainWindow`.

import {
  createContext,
  createElement,
  useContext,
  useEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { findOpenTask } from '../core/mainWindow/detailPane';
import { layoutFor, type Layout } from '../core/mainWindow/layout';
import {
  initialMainWindowState,
  mainWindowReducer,
  type MainWindowAction,
  type MainWindowState,
} from '../core/mainWindow/windowState';
import type { StoredToken, Task } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { now as clockNow } from '../core/clock';
import { track } from '../core/track';
import { useDayClock } from './useDayClock';
import { useProjects, type ProjectListHolder } from './useProjects';
import { useTaskStore, type TaskStoreView } from './useTaskStore';
import { useDelegatedTasks, type DelegatedTasks } from './useDelegatedTasks';
import { useProjectTasks, type ProjectView } from './useProjectTasks';

export interface MainWindowApi {
  session: StoredToken;
  client: ServiceClient;
  store: TaskStoreView;
  projects: ProjectListHolder;
  delegated: DelegatedTasks;
  /** The filtered project's own tasks (all assignees), while a project filter is on. */
  projectView: ProjectView;
  /** Today's local date key, from the day clock. */
  today: string;
  /** When the window mounted (the clock's milliseconds): the first run's brief looks back from it. */
  mountedAt: number;
  state: MainWindowState;
  dispatch(action: MainWindowAction): void;
  layout: Layout;
  /** Opens a task of the user's lists in the details pane (records `task_detail_opened`). */
  openTask(task: Task, source?: string): void;
  /** Tab `tasks`, then the quick-add field takes focus on the next tick. */
  focusQuickAdd(): void;
  /** The task list gives the frame the way to focus its quick-add field; null when it goes. */
  setQuickAddFocuser(focus: (() => void) | null): void;
}

/** The window without its task store: what views that do not show the task list read. */
export type MainWindowFrame = Omit<MainWindowApi, 'store'>;

export const MainWindowContext = createContext<MainWindowApi | null>(null);
const MainWindowFrameContext = createContext<MainWindowFrame | null>(null);

export function useMainWindow(): MainWindowApi {
  const api = useContext(MainWindowContext);
  if (!api) throw new Error('useMainWindow: no main window above this component');
  return api;
}

/** The window's state and wiring; a change of the task list alone does not draw its reader. */
export function useMainWindowFrame(): MainWindowFrame {
  const frame = useContext(MainWindowFrameContext);
  if (!frame) throw new Error('useMainWindowFrame: no main window above this component');
  return frame;
}

/** Hands `value` to the views below, and the same without the task store to those that skip it. */
export function MainWindowProvider({
  value,
  children,
}: {
  value: MainWindowApi;
  children?: ReactNode;
}) {
  const {
    session,
    client,
    projects,
    delegated,
    projectView,
    today,
    mountedAt,
    state,
    dispatch,
    layout,
    openTask,
    focusQuickAdd,
    setQuickAddFocuser,
  } = value;
  const frame = useMemo<MainWindowFrame>(
    () => ({
      session,
      client,
      projects,
      delegated,
      projectView,
      today,
      mountedAt,
      state,
      dispatch,
      layout,
      openTask,
      focusQuickAdd,
      setQuickAddFocuser,
    }),
    [
      session,
      client,
      projects,
      delegated,
      projectView,
      today,
      mountedAt,
      state,
      dispatch,
      layout,
      openTask,
      focusQuickAdd,
      setQuickAddFocuser,
    ],
  );
  return createElement(
    MainWindowContext.Provider,
    { value },
    createElement(MainWindowFrameContext.Provider, { value: frame }, children),
  );
}

export function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return width;
}

/**
 * Builds what the main window hands its views: the task store, projects, delegated tasks and
 * project view of the session, the window's state and layout, and the wiring between views.
 */
export function useMainWindowApi(
  session: StoredToken,
  client: ServiceClient,
  pollSeconds: unknown,
): MainWindowApi {
  const store = useTaskStore(session, pollSeconds, client);
  const projects = useProjects(session.org_id, client);
  const delegated = useDelegatedTasks(client, session.org_id, pollSeconds);
  const today = useDayClock();
  const [mountedAt] = useState(clockNow);
  const [state, dispatch] = useReducer(mainWindowReducer, undefined, initialMainWindowState);
  const { wide, paneBeside } = layoutFor(useWindowWidth());
  const layout = useMemo<Layout>(() => ({ wide, paneBeside }), [wide, paneBeside]);
  const projectView = useProjectTasks(
    state.projectFilter,
    !state.myDay,
    pollSeconds,
    client,
    today,
  );

  // The open task is cleared once it has left every list.
  const resolves =
    findOpenTask(state.openTaskId, store.grouped, projectView.tasks, state.lookedUpTask) !== null;
  useEffect(() => {
    if (state.openTaskId !== null && !resolves && !store.loading) {
      dispatch({ type: 'openTask', taskId: null });
    }
  }, [state.openTaskId, resolves, store.loading]);

  const quickAddFocuser = useRef<(() => void) | null>(null);
  const wiring = useMemo(
    () => ({
      openTask: (task: Task, source?: string) => {
        track('task_detail_opened', source ? { source } : {});
        dispatch({ type: 'openTask', taskId: task.id });
      },
      focusQuickAdd: () => {
        dispatch({ type: 'tab', tab: 'tasks' });
        setTimeout(() => quickAddFocuser.current?.(), 0);
      },
      setQuickAddFocuser: (focus: (() => void) | null) => {
        quickAddFocuser.current = focus;
      },
    }),
    [],
  );

  return useMemo(
    () => ({
      session,
      client,
      store,
      projects,
      delegated,
      projectView,
      today,
      mountedAt,
      state,
      dispatch,
      layout,
      ...wiring,
    }),
    [
      session,
      client,
      store,
      projects,
      delegated,
      projectView,
      today,
      mountedAt,
      state,
      layout,
      wiring,
    ],
  );
}
