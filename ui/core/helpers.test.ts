// Date keys, web-app links, usage events and the platform flag.

import {
  addDays,
  daysBetween,
  formatShortDate,
  isDateKey,
  mondayOf,
  toDateKey,
  todayKey,
} from './dateKeys';
import { ideaLink, issueLink, projectLink, taskLink, webAppPage } from './links';
import { detectPlatform, platformTexts } from './platform';
import { track, TRACK_EVENT, type TrackDetail } from './track';
import { now, setClock, today } from './clock';

describe('local date keys', () => {
  it('reads the local calendar day', () => {
    expect(toDateKey(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
    expect(toDateKey(new Date(2026, 0, 6, 0, 0))).toBe('2026-01-06');
    expect(todayKey(new Date(2026, 11, 31, 12).getTime())).toBe('2026-12-31');
  });

  it.each([
    ['2026-01-31', 1, '2026-02-01'],
    ['2026-02-28', 1, '2026-03-01'],
    ['2028-02-28', 1, '2028-02-29'],
    ['2026-12-31', 1, '2027-01-01'],
    ['2026-03-01', -1, '2026-02-28'],
    ['2026-03-28', 7, '2026-04-04'],
    ['2026-10-24', 7, '2026-10-31'],
    ['2026-01-01', 0, '2026-01-01'],
    ['not a key', 3, 'not a key'],
  ])('%s plus %d is %s', (key, days, want) => expect(addDays(key, days)).toBe(want));

  it.each([
    ['2026-02-29', false],
    ['2028-02-29', true],
    ['2026-13-01', false],
    ['2026-1-01', false],
    [20260101, false],
  ])('isDateKey(%j) is %s', (value, want) => expect(isDateKey(value)).toBe(want));

  it('counts days and finds the Monday', () => {
    expect(daysBetween('2026-02-25', '2026-03-04')).toBe(7);
    expect(mondayOf('2026-06-14')).toBe('2026-06-08'); // a Sunday
    expect(mondayOf('2026-06-15')).toBe('2026-06-15'); // a Monday
  });

  it('formats the short date from the key with no zone shift', () => {
    expect(formatShortDate('2026-01-05', 'en-US')).toBe('Jan 5');
    expect(formatShortDate('2026-12-31T23:00:00-10:00', 'en-US')).toBe('Dec 31');
    expect(formatShortDate('garbage', 'en-US')).toBe('');
  });
});

describe('web-app links', () => {
  const origin = 'https://app.example.com/';
  it.each([
    [projectLink(origin, 'p 1'), 'https://app.example.com/projects/p%201'],
    [
      taskLink(origin, 'p/1', 't&2'),
      'https://app.example.com/projects/p%2F1?view=tasks&task=t%262',
    ],
    [
      issueLink(origin, { id: 'i=3', projectId: 'p1' }),
      'https://app.example.com/projects/p1?view=issues&issue=i%3D3',
    ],
    [issueLink(origin, { id: 'i3', projectId: null }), 'https://app.example.com/issues?issue=i3'],
    [ideaLink(origin, 'idé'), 'https://app.example.com/ideas?idea=id%C3%A9'],
    [webAppPage(origin, '/dashboard'), 'https://app.example.com/dashboard'],
  ])('%s', (got, want) => expect(got).toBe(want));
});

describe('usage events', () => {
  it('dispatches event, props and time', () => {
    const seen: TrackDetail[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent<TrackDetail>).detail);
    window.addEventListener(TRACK_EVENT, listener);
    track('pricing_opened', undefined, 1234);
    track('task_added', { source: 'quick' }, 99);
    window.removeEventListener(TRACK_EVENT, listener);
    expect(seen).toEqual([
      { event: 'pricing_opened', props: {}, ts: 1234 },
      { event: 'task_added', props: { source: 'quick' }, ts: 99 },
    ]);
  });

  it('ignores a failing dispatch', () => {
    const spy = vi.spyOn(window, 'dispatchEvent').mockImplementation(() => {
      throw new Error('boom');
    });
    expect(() => track('x')).not.toThrow();
    spy.mockRestore();
  });
});

describe('platform flag', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605', 'macos'],
    ['mozilla/5.0 (MACINTOSH)', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['', 'linux'],
  ])('%s is %s', (ua, want) => expect(detectPlatform(ua)).toBe(want));

  it('carries the Linux texts', () => {
    const t = platformTexts('linux');
    expect(t).toMatchObject({
      modKey: 'Ctrl',
      trayPlace: 'tray',
      dictation: null,
      oauthClientName: 'Brevora Tasks (Linux)',
      launchAtLoginLockedHint:
        "Turned off in your desktop's startup applications settings. Turn it back on there.",
      launchAtLoginHint: 'Start Brevora Tasks in the tray when you log in.',
      themeNote: "System follows your desktop's light/dark setting.",
      showsUpdateRow: true,
      updatePermissionMessage:
        'Brevora Tasks could not replace itself. Reinstall it in a folder you own, or ask an admin to update it.',
      titleBarStyle: 'frame',
      titleBarInsetPx: 12,
    });
    expect(platformTexts('macos').oauthClientName).toBe('Brevora Tasks (macOS)');
    expect(platformTexts('windows').showsUpdateRow).toBe(false);
  });

  it('reads the running web view', () => {
    expect(platformTexts().platform).toBe(detectPlatform(navigator.userAgent));
  });
});

describe('clock', () => {
  afterEach(() => setClock(null));

  it('reads the set clock, then the system clock again', () => {
    setClock(() => new Date(2026, 4, 1, 23, 59).getTime());
    expect(today()).toBe('2026-05-01');
    expect(now()).toBe(new Date(2026, 4, 1, 23, 59).getTime());
    setClock(null);
    expect(Math.abs(now() - Date.now())).toBeLessThan(1000);
  });
});
