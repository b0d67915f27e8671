import {
  createSettingsHolder,
  defaultSettings,
  readSettings,
  SETTINGS_KEY,
  writeSettings,
  type SettingsStorage,
} from './settings';
import { applyStoredTheme, applyTheme, followTheme, resolveTheme } from './theme';

function memoryStorage(initial?: string): SettingsStorage & { data: Map<string, string> } {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(SETTINGS_KEY, initial);
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
  };
}

const stored = (value: unknown) => memoryStorage(JSON.stringify(value));

describe('readSettings', () => {
  it('gives a fresh copy of every default with nothing stored', () => {
    const a = readSettings(memoryStorage());
    expect(a).toEqual(defaultSettings());
    expect(a.theme).toBe('system');
    a.recentProjectIds.push('x');
    expect(readSettings(memoryStorage()).recentProjectIds).toEqual([]);
  });

  it.each([
    ['sidebar too wide', { sidebarWidth: 1000 }, { sidebarWidth: 460 }],
    ['sidebar too narrow, rounded', { sidebarWidth: 12.4 }, { sidebarWidth: 200 }],
    ['sidebar rounded', { sidebarWidth: 300.6 }, { sidebarWidth: 301 }],
    ['sidebar not a number', { sidebarWidth: '300' }, { sidebarWidth: 240 }],
    ['sidebar null', { sidebarWidth: null }, { sidebarWidth: 240 }],
    ['detail width text', { detailWidth: 'wide' }, { detailWidth: 432 }],
    ['detail width clamped', { detailWidth: 100 }, { detailWidth: 320 }],
    ['unknown agent filter', { agentFilter: 'blocked' }, { agentFilter: 'active' }],
    ['known agent filter', { agentFilter: 'needs-you' }, { agentFilter: 'needs-you' }],
    ['unknown owner scope', { issueOwnerScope: 'team' }, { issueOwnerScope: 'mine' }],
    ['owner scope all', { issueOwnerScope: 'all' }, { issueOwnerScope: 'all' }],
    [
      'status list keeps texts only',
      { projectStatusFilter: ['ACTIVE', 3, null] },
      { projectStatusFilter: ['ACTIVE'] },
    ],
    ['empty status list stays empty', { issueStatusFilter: [] }, { issueStatusFilter: [] }],
    [
      'status filter not a list',
      { ideaStatusFilter: 'NEW' },
      { ideaStatusFilter: ['NEW', 'EXPLORING', 'PARKED'] },
    ],
    ['issue project filter number', { issueProjectFilter: 5 }, { issueProjectFilter: null }],
    ['issue project filter text', { issueProjectFilter: 'p1' }, { issueProjectFilter: 'p1' }],
    [
      'other keys as stored',
      { reminderHour: 'nine', theme: 'dark' },
      { reminderHour: 'nine', theme: 'dark' },
    ],
  ])('%s', (_, value, want) => {
    expect(readSettings(stored(value))).toMatchObject(want);
  });

  it('lays stored task-field flags over the defaults', () => {
    expect(readSettings(stored({ taskFields: { priority: false } })).taskFields).toEqual({
      project: true,
      priority: false,
      dueDate: true,
      subtasks: true,
      parent: true,
    });
  });

  it.each([
    ['not JSON', '{oops'],
    ['an array', '[1,2]'],
    ['null', 'null'],
    ['a number', '42'],
  ])('gives the defaults for %s', (_, text) => {
    expect(readSettings(memoryStorage(text))).toEqual(defaultSettings());
  });

  it('gives the defaults when storage cannot be read', () => {
    const broken: SettingsStorage = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {},
    };
    expect(readSettings(broken)).toEqual(defaultSettings());
  });
});

describe('writeSettings', () => {
  it('lays changes over what is stored now and keeps unknown keys', () => {
    const storage = stored({ futureKey: { a: 1 }, pollSeconds: 120 });
    const first = writeSettings({ theme: 'dark' }, storage);
    // Another window writes in between.
    storage.setItem(
      SETTINGS_KEY,
      JSON.stringify({ ...JSON.parse(storage.getItem(SETTINGS_KEY)!), recentProjectIds: ['p2'] }),
    );
    const second = writeSettings({ reminderHour: 7 }, storage);
    expect(first).toMatchObject({ theme: 'dark', pollSeconds: 120 });
    expect(second).toMatchObject({ theme: 'dark', reminderHour: 7, recentProjectIds: ['p2'] });
    expect(JSON.parse(storage.getItem(SETTINGS_KEY)!)).toMatchObject({
      futureKey: { a: 1 },
      reminderHour: 7,
    });
  });

  it('replaces broken stored text with a complete record', () => {
    const storage = memoryStorage('not json');
    writeSettings({ pollSeconds: 30 }, storage);
    expect(JSON.parse(storage.getItem(SETTINGS_KEY)!)).toEqual({
      ...defaultSettings(),
      pollSeconds: 30,
    });
  });

  it('returns the record when storage refuses the write', () => {
    const storage: SettingsStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(writeSettings({ remindersEnabled: true }, storage).remindersEnabled).toBe(true);
  });

  it('uses the web view local storage by default', () => {
    localStorage.removeItem(SETTINGS_KEY);
    writeSettings({ pollSeconds: 300 });
    expect(readSettings().pollSeconds).toBe(300);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).pollSeconds).toBe(300);
    localStorage.removeItem(SETTINGS_KEY);
  });
});

describe('settings holder', () => {
  it('keeps the record in memory and replaces it on write', () => {
    const storage = stored({ pollSeconds: 120 });
    const holder = createSettingsHolder(storage);
    const seen = vi.fn();
    const stop = holder.subscribe(seen);
    // The other window's write is not seen until this holder writes.
    storage.setItem(SETTINGS_KEY, JSON.stringify({ pollSeconds: 120, defaultProjectId: 'p9' }));
    expect(holder.get().defaultProjectId).toBeNull();
    const next = holder.write({ theme: 'light' });
    expect(holder.get()).toBe(next);
    expect(next).toMatchObject({ theme: 'light', pollSeconds: 120, defaultProjectId: 'p9' });
    expect(seen).toHaveBeenCalledTimes(1);
    stop();
    holder.write({ theme: 'dark' });
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('theme', () => {
  function fakeMedia(dark: boolean) {
    const listeners = new Set<(e: MediaQueryListEvent) => void>();
    const query = {
      matches: dark,
      addEventListener: (_: string, fn: (e: MediaQueryListEvent) => void) => listeners.add(fn),
      removeEventListener: (_: string, fn: (e: MediaQueryListEvent) => void) =>
        listeners.delete(fn),
    } as unknown as MediaQueryList;
    return {
      win: { matchMedia: () => query },
      listeners,
      flip(next: boolean) {
        for (const fn of listeners) fn({ matches: next } as MediaQueryListEvent);
      },
    };
  }

  it.each([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['purple', true, 'dark'],
  ])('%s with system dark %s resolves %s', (theme, prefersDark, want) => {
    expect(resolveTheme(theme, prefersDark)).toBe(want);
  });

  it('marks the root with the class and colour scheme', () => {
    const root = document.createElement('html');
    applyTheme('dark', root);
    expect(root.classList.contains('dark')).toBe(true);
    expect(root.style.colorScheme).toBe('dark');
    applyTheme('light', root);
    expect(root.classList.contains('dark')).toBe(false);
    expect(root.style.colorScheme).toBe('light');
  });

  it('applies the stored theme at start, the system appearance when nothing is stored', () => {
    const root = document.createElement('html');
    expect(applyStoredTheme(memoryStorage(), fakeMedia(true).win, root)).toBe('dark');
    expect(applyStoredTheme(stored({ theme: 'light' }), fakeMedia(true).win, root)).toBe('light');
    expect(applyStoredTheme(memoryStorage('garbage'), fakeMedia(false).win, root)).toBe('light');
  });

  it('follows the system while the theme is system, until stopped', () => {
    const root = document.createElement('html');
    const media = fakeMedia(false);
    const stop = followTheme('system', media.win, root);
    expect(root.classList.contains('dark')).toBe(false);
    media.flip(true);
    expect(root.classList.contains('dark')).toBe(true);
    stop();
    expect(media.listeners.size).toBe(0);
  });

  it('does not listen to the system for a fixed theme', () => {
    const root = document.createElement('html');
    const media = fakeMedia(true);
    followTheme('light', media.win, root);
    expect(media.listeners.size).toBe(0);
    expect(root.classList.contains('dark')).toBe(false);
  });
});
