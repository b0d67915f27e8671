// The quick-add window's surroundings: its session and projects, read when it opens and each
// time it gains focus; hiding on Escape and once a task is created; settings read fresh on every
// redraw. Losing the focus hides the window too, but the shell does that itself: the page learns
// of a focus change too late to tell which showing of the window it belongs to.

import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { CLOSED_PROJECT_STATUSES } from '../core/enums';
import { pushRecentProject, type QuickAddParse } from '../core/quickAdd';
import type { Project, StoredToken } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { quickAddSession } from '../core/session';
import { noTokenError } from '../core/serviceError';
import {
  readSettings,
  SETTINGS_KEY,
  writeSettings,
  type Settings,
  type SettingsStorage,
} from '../core/settings';
import { invoke as shellInvoke, type Invoke } from '../core/shell/shell';
import { appSessionClient } from './useSessionClient';

export interface QuickAddWindowDeps {
  invoke: Invoke;
  makeClient(token: StoredToken): ServiceClient;
  /** Web storage by default. */
  storage?: SettingsStorage | null;
}

export function defaultQuickAddWindowDeps(): QuickAddWindowDeps {
  return {
    invoke: shellInvoke,
    makeClient: appSessionClient,
  };
}

export type QuickAddWindowStatus = 'loading' | 'signed-out' | 'ready';

export interface QuickAddWindow {
  status: QuickAddWindowStatus;
  projects: Project[];
  /** The stored settings as of this redraw. */
  settings: Settings;
  /** Creates the task, then hides the window. */
  create(parse: QuickAddParse, projectId: string): Promise<void>;
  setDefaultProject(project: Project): void;
  projectUsed(projectId: string): void;
  hide(): void;
}

const closed = new Set<string>(CLOSED_PROJECT_STATUSES);

interface Loaded {
  status: QuickAddWindowStatus;
  token: StoredToken | null;
  client: ServiceClient | null;
  projects: Project[];
}

const sameSession = (a: StoredToken | null, b: StoredToken | null) =>
  a !== null &&
  b !== null &&
  a.org_id === b.org_id &&
  a.access_token === b.access_token &&
  a.user_id === b.user_id;

export function useQuickAddWindow(
  deps: QuickAddWindowDeps = defaultQuickAddWindowDeps(),
): QuickAddWindow {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [loaded, setLoaded] = useState<Loaded>({
    status: 'loading',
    token: null,
    client: null,
    projects: [],
  });
  const loadedRef = useRef(loaded);
  loadedRef.current = loaded;
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const generation = useRef(0);

  const hide = useCallback(() => {
    depsRef.current.invoke('hide_quick_add').catch(() => {});
  }, []);

  const load = useCallback(async () => {
    const mine = ++generation.current;
    const { invoke, makeClient } = depsRef.current;
    let token: StoredToken | null = null;
    try {
      token = await quickAddSession(invoke);
    } catch {
      token = null;
    }
    if (mine !== generation.current) return;
    if (!token) {
      setLoaded({ status: 'signed-out', token: null, client: null, projects: [] });
      return;
    }
    const previous = loadedRef.current;
    const client =
      previous.client && sameSession(previous.token, token) ? previous.client : makeClient(token);
    let projects: Project[] = [];
    try {
      projects = (await client.listProjects()).projects.filter(
        (p) => !closed.has(p.status.toUpperCase()),
      );
    } catch {
      projects = [];
    }
    if (mine !== generation.current) return;
    setLoaded({ status: 'ready', token, client, projects });
  }, []);

  useEffect(() => {
    void load();
    const onFocus = () => void load();
    // Hidden once the key is handled: the web view hears back about a key only after the page
    // is done with it, and a window hidden before then drops the next key typed into it.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setTimeout(hide, 0);
    };
    // The main window stored a setting: draw with it.
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === SETTINGS_KEY) redraw();
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener('focus', onFocus);
    window.addEventListener('keydown', onKey);
    return () => {
      generation.current += 1;
      window.removeEventListener('storage', onStorage);
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('keydown', onKey);
    };
  }, [load, hide]);

  const storage = deps.storage;
  const settings = readSettings(storage);

  const create = useCallback(
    async (parse: QuickAddParse, projectId: string) => {
      const client = loadedRef.current.client;
      if (!client) throw noTokenError();
      await client.createTask({
        projectId,
        title: parse.title,
        description: parse.description ?? null,
        dueDate: parse.dueDate ?? null,
        priority: parse.priority ?? null,
      });
      hide();
    },
    [hide],
  );

  const setDefaultProject = useCallback(
    (project: Project) => {
      writeSettings({ defaultProjectId: project.id, defaultProjectName: project.name }, storage);
      redraw();
    },
    [storage],
  );

  const projectUsed = useCallback(
    (projectId: string) => {
      const recent = readSettings(storage).recentProjectIds;
      writeSettings({ recentProjectIds: pushRecentProject(recent, projectId) }, storage);
      redraw();
    },
    [storage],
  );

  return {
    status: loaded.status,
    projects: loaded.projects,
    settings,
    create,
    setDefaultProject,
    projectUsed,
    hide,
  };
}
