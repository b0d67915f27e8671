import { describe, expect, it } from 'vitest';
import { platformTexts } from './platform';
import {
  classifyUpdateError,
  initialUpdateState,
  progressTracker,
  updateReducer,
  PACKAGE_MANAGED_MESSAGE,
  parseInstallKind,
  updateRow,
  type InstallKind,
  type DownloadEvent,
  type UpdateEvent,
  type UpdateState,
} from './updatePanel';

const run = (events: UpdateEvent[], from: UpdateState = initialUpdateState) =>
  events.reduce(updateReducer, from);

describe('updateReducer', () => {
  it.each<[string, UpdateEvent[], UpdateState]>([
    [
      'check then found',
      [{ type: 'check' }, { type: 'found', version: '0.3.6' }],
      { kind: 'available', version: '0.3.6' },
    ],
    ['check then nothing', [{ type: 'check' }, { type: 'notFound' }], { kind: 'none' }],
    [
      'install with progress',
      [
        { type: 'install', version: '0.3.6' },
        { type: 'progress', pct: 40 },
      ],
      { kind: 'downloading', version: '0.3.6', pct: 40 },
    ],
    [
      'installing keeps the version',
      [
        { type: 'install', version: '0.3.6' },
        { type: 'progress', pct: 100 },
        { type: 'installing' },
      ],
      { kind: 'installing', version: '0.3.6' },
    ],
    [
      'progress outside a download is ignored',
      [
        { type: 'found', version: '1' },
        { type: 'progress', pct: 5 },
      ],
      { kind: 'available', version: '1' },
    ],
    [
      'installing outside a download is ignored',
      [{ type: 'check' }, { type: 'installing' }],
      { kind: 'checking' },
    ],
    [
      'failure from anywhere',
      [
        { type: 'install', version: '1' },
        { type: 'failed', message: 'Update failed.' },
      ],
      { kind: 'error', message: 'Update failed.' },
    ],
    [
      'a fresh check from an error',
      [{ type: 'failed', message: 'x' }, { type: 'check' }],
      { kind: 'checking' },
    ],
  ])('%s', (_n, events, want) => expect(run(events)).toEqual(want));
});

describe('classifyUpdateError', () => {
  const linux = platformTexts('linux');
  const CONNECTION = 'Could not reach the update server. Check your connection and try again.';
  const SIGNATURE =
    'This update failed its signature check and was not installed. Please report this.';
  it.each<[string, unknown, boolean, string]>([
    ['offline, whatever the text', 'The signature verification failed', true, CONNECTION],
    ['request errors while online', 'error sending request for url (http://x)', false, CONNECTION],
    ['Network in an error object', new Error('Network unreachable'), false, CONNECTION],
    ['the signature while online', 'The signature verification failed', false, SIGNATURE],
    ['minisign', new Error('minisign: bad key id'), false, SIGNATURE],
    ['permission', 'Permission denied (os error 13)', false, linux.updatePermissionMessage],
    ['read-only', 'Read-only file system', false, linux.updatePermissionMessage],
    [
      'other text, kept as it was',
      'HTTP 500 From Server',
      false,
      'Update failed: HTTP 500 From Server',
    ],
    ['no text', undefined, false, 'Update failed.'],
    ['empty error', new Error(''), false, 'Update failed.'],
  ])('%s', (_n, err, offline, want) => expect(classifyUpdateError(err, offline, linux)).toBe(want));

  it('uses the platform permission wording', () => {
    expect(classifyUpdateError('access denied', false, platformTexts('macos'))).toBe(
      'Brevora Tasks could not replace itself. Move it to your Applications folder, or ask an admin to update it.',
    );
  });
});

describe('progressTracker', () => {
  const feed = (events: DownloadEvent[]) => {
    const track = progressTracker();
    return events.map(track);
  };
  it.each<[string, DownloadEvent[], (number | null)[]]>([
    [
      'with a length',
      [
        { event: 'Started', data: { contentLength: 200 } },
        { event: 'Progress', data: { chunkLength: 50 } },
        { event: 'Progress', data: { chunkLength: 101 } },
        { event: 'Finished' },
      ],
      [null, 25, 76, 100],
    ],
    [
      'past the announced length shows 100',
      [
        { event: 'Started', data: { contentLength: 100 } },
        { event: 'Progress', data: { chunkLength: 150 } },
      ],
      [null, 100],
    ],
    [
      'no length: unknown until finished',
      [
        { event: 'Started', data: {} },
        { event: 'Progress', data: { chunkLength: 10 } },
        { event: 'Finished' },
      ],
      [null, null, 100],
    ],
    [
      'a length of 0 is unknown',
      [
        { event: 'Started', data: { contentLength: 0 } },
        { event: 'Progress', data: { chunkLength: 10 } },
      ],
      [null, null],
    ],
  ])('%s', (_n, events, want) => expect(feed(events)).toEqual(want));
});

describe('updateRow', () => {
  it.each<[UpdateState, string, string | null, number | null]>([
    [{ kind: 'idle' }, 'Brevora Tasks can update itself.', 'Check for updates', null],
    [{ kind: 'checking' }, 'Checking for a newer version...', 'Checking...', null],
    [{ kind: 'none' }, 'You are on the latest version.', 'Check for updates', null],
    [
      { kind: 'available', version: '0.3.6' },
      'Version 0.3.6 is available.',
      'Install and restart',
      null,
    ],
    [
      { kind: 'downloading', version: '0.3.6', pct: null },
      'Downloading version 0.3.6...',
      'Checking...',
      null,
    ],
    [
      { kind: 'downloading', version: '0.3.6', pct: 42 },
      'Downloading version 0.3.6, 42%',
      'Checking...',
      42,
    ],
    [
      { kind: 'installing', version: '0.3.6' },
      'Installing. Brevora Tasks will restart itself.',
      null,
      null,
    ],
    [{ kind: 'error', message: 'Update failed.' }, 'Update failed.', 'Try again', null],
  ])('%j', (state, status, button, bar) => {
    const row = updateRow(state);
    expect(row.status).toBe(status);
    expect(row.button?.label ?? null).toBe(button);
    expect(row.bar).toBe(bar);
  });

  it.each<[string, UpdateState, string, string | null, string | null]>([
    ['idle', { kind: 'idle' }, PACKAGE_MANAGED_MESSAGE, null, 'Check for updates'],
    ['checking', { kind: 'checking' }, 'Checking for a newer version...', null, 'Checking...'],
    ['none', { kind: 'none' }, 'You are on the latest version.', null, 'Check for updates'],
    [
      'available',
      { kind: 'available', version: '0.3.6' },
      'Version 0.3.6 is available.',
      PACKAGE_MANAGED_MESSAGE,
      'Check for updates',
    ],
    ['error', { kind: 'error', message: 'Update failed.' }, 'Update failed.', null, 'Try again'],
  ])('a package-managed copy, %s: never offers an install', (_n, state, status, note, button) => {
    const row = updateRow(state, 'package');
    expect(row.status).toBe(status);
    expect(row.note).toBe(note);
    expect(row.button?.label ?? null).toBe(button);
    expect(row.button?.action).not.toBe('install');
  });

  it.each<InstallKind>(['folder', 'none'])('a %s copy reads as one that updates itself', (kind) => {
    expect(updateRow({ kind: 'idle' }, kind).status).toBe('Brevora Tasks can update itself.');
    expect(updateRow({ kind: 'available', version: '1' }, kind).button?.action).toBe('install');
    expect(updateRow({ kind: 'available', version: '1' }, kind).note).toBeNull();
  });

  it('only the available state installs, only busy states have no action', () => {
    expect(updateRow({ kind: 'available', version: '1' }).button).toMatchObject({
      action: 'install',
      primary: true,
    });
    expect(updateRow({ kind: 'checking' }).button?.action).toBeNull();
    expect(updateRow({ kind: 'error', message: 'x' }).button?.action).toBe('check');
  });
});

describe('parseInstallKind', () => {
  it.each<[unknown, InstallKind]>([
    ['package', 'package'],
    ['none', 'none'],
    ['folder', 'folder'],
    ['Package', 'folder'],
    [null, 'folder'],
    [{ kind: 'package' }, 'folder'],
  ])('%j reads as %s', (value, want) => expect(parseInstallKind(value)).toBe(want));
});
