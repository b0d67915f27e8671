// The main window's state around a view, over a scripted service client: the real task store,
// projects and wiring, with the client's answers and calls in the test's hands.

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import { normalizeProject, normalizeTask, type StoredToken, type Task } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { createSettingsHolder } from '../../core/settings';
import { SettingsContext } from '../../state/useSettings';
import { CompanionHostProvider, type CompanionHost } from '../../shared/CompanionHost';
import { memoryStorage } from '../../core/testing/memoryStorage';
import {
  MainWindowProvider,
  useMainWindowApi,
  type MainWindowApi,
} from '../../state/mainWindowApi';

export const SESSION: StoredToken = {
  access_token: 'at',
  expires_at: Date.now() + 3_600_000,
  org_id: 'org_1',
  org_name: 'Northwind',
  user_id: 'u1',
  email: 'dana@example.test',
  client_id: 'c',
};

export function task(fields: Record<string, unknown>): Task {
  return normalizeTask({
    status: 'TODO',
    priority: 'MEDIUM',
    project: { id: 'p1', name: 'Website', color: '#2563eb', status: 'ACTIVE' },
    ...fields,
  });
}

export const PROJECTS = [
  { id: 'p1', name: 'Website', color: '#2563eb', status: 'ACTIVE', progress: 40 },
  { id: 'p2', name: 'Payroll', color: null, status: 'ACTIVE', progress: null },
].map((p) => normalizeProject(p));

export type FakeClient = { [K in keyof ServiceClient]: ReturnType<typeof vi.fn> };

export function fakeClient(
  tasks: Task[],
  overrides: Partial<Record<keyof ServiceClient, (...args: never[]) => unknown>> = {},
): FakeClient {
  const done = (id: string) => task({ id, status: 'DONE' });
  return {
    listMyTasks: vi.fn(async () => ({ tasks, total: tasks.length })),
    listProjects: vi.fn(async () => ({ projects: PROJECTS, total: PROJECTS.length })),
    listDelegatedToAgents: vi.fn(async () => ({ tasks: [], total: 0 })),
    listCompanionNotifications: vi.fn(async () => ({ notifications: [], unreadCount: 0 })),
    listIssues: vi.fn(async () => ({ issues: [], total: 0 })),
    listProjectTasks: vi.fn(async () => ({ tasks: [], total: 0 })),
    completeTask: vi.fn(async (id: string) => done(id)),
    reopenTask: vi.fn(async (id: string) => task({ id })),
    updateTask: vi.fn(async (id: string) => task({ id })),
    deleteTask: vi.fn(async () => {}),
    createTask: vi.fn(async (input: { title: string }) => task({ id: 'new', title: input.title })),
    parseTask: vi.fn(async (text: string) => ({ title: text })),
    createIdea: vi.fn(async () => ({ id: 'i1', status: 'NEW' })),
    ...Object.fromEntries(
      Object.entries(overrides).map(([name, fn]) => [name, vi.isMockFunction(fn) ? fn : vi.fn(fn)]),
    ),
  } as unknown as FakeClient;
}

export function makeHost(): CompanionHost & { opened: string[]; copied: string[] } {
  const opened: string[] = [];
  const copied: string[] = [];
  return {
    opened,
    copied,
    openExternal: (url) => opened.push(url),
    copyText: async (text) => {
      copied.push(text);
    },
    appBaseUrl: 'http://localhost:3001',
    hasHardwareKeyboard: true,
    nativeDatePicker: true,
  };
}

/** Sets the window's width as the layout reads it. */
export function setWindowWidth(width: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  window.dispatchEvent(new Event('resize'));
}

/** Renders `children` inside the main window's state, as the frame would. */
function Frame({
  client,
  children,
  onApi,
}: {
  client: FakeClient;
  children: ReactNode;
  onApi(api: MainWindowApi): void;
}) {
  const api = useMainWindowApi(SESSION, client as unknown as ServiceClient, 60);
  onApi(api);
  return <MainWindowProvider value={api}>{children}</MainWindowProvider>;
}

export function renderInMainWindow(
  children: ReactNode,
  client: FakeClient,
  options: { width?: number; settings?: Record<string, unknown> } = {},
) {
  setWindowWidth(options.width ?? 1280);
  const host = makeHost();
  const storage = memoryStorage();
  if (options.settings) storage.setItem('brevora.settings', JSON.stringify(options.settings));
  const settings = createSettingsHolder(storage);
  const queryClient = new QueryClient({
    defaultOptions: {
      queries: { retry: false, refetchOnWindowFocus: false, networkMode: 'always' },
    },
  });
  const current: { api: MainWindowApi | null } = { api: null };
  const view = render(
    <CompanionHostProvider host={host}>
      <SettingsContext.Provider value={settings}>
        <QueryClientProvider client={queryClient}>
          <Frame client={client} onApi={(api) => (current.api = api)}>
            {children}
          </Frame>
        </QueryClientProvider>
      </SettingsContext.Provider>
    </CompanionHostProvider>,
  );
  return { ...view, host, settings, storage, queryClient, api: () => current.api! };
}
