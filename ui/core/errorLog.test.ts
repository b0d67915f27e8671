import { describe, expect, it } from 'vitest';
import {
  ERROR_LOG_KEY,
  describeThrown,
  errorLogText,
  installErrorCapture,
  readErrorLog,
  recordError,
  renderFailure,
  type ErrorLogDeps,
} from './errorLog';
import { memoryStorage } from './testing/memoryStorage';

function memory(initial?: string) {
  const storage = memoryStorage(initial === undefined ? {} : { [ERROR_LOG_KEY]: initial });
  let t = Date.UTC(2026, 11, 15, 9, 30, 0, 5);
  const deps: ErrorLogDeps = { storage, now: () => t++ };
  return { deps, raw: () => storage.data.get(ERROR_LOG_KEY) };
}

describe('recordError', () => {
  it('collapses a repeat of the newest entry; alternating errors fill up to five', () => {
    const { deps } = memory();
    for (let i = 0; i < 10; i++) recordError('error', 'TypeError: x is undefined', undefined, deps);
    expect(readErrorLog(deps)).toHaveLength(1);
    for (let i = 0; i < 10; i++) recordError('error', i % 2 ? 'A' : 'B', undefined, deps);
    const log = readErrorLog(deps);
    expect(log.map((e) => e.message)).toEqual(['A', 'B', 'A', 'B', 'A']);
    expect(log[0]).toEqual({
      at: expect.stringMatching(/^2026-12-15T09:30:00\.\d{3}Z$/),
      kind: 'error',
      message: 'A',
    });
  });

  it('keeps a repeat when its kind differs', () => {
    const { deps } = memory();
    recordError('error', 'boom', undefined, deps);
    recordError('render', 'boom', undefined, deps);
    expect(readErrorLog(deps).map((e) => e.kind)).toEqual(['render', 'error']);
  });

  it('cuts the message to 1000 and the stack to 4000 characters; no empty stack', () => {
    const { deps } = memory();
    recordError('error', 'm'.repeat(1500), 's'.repeat(5000), deps);
    recordError('error', 'second', '', deps);
    const [second, first] = readErrorLog(deps);
    expect(first!.message).toHaveLength(1000);
    expect(first!.stack).toHaveLength(4000);
    expect(second).not.toHaveProperty('stack');
  });

  it.each([
    ['not JSON', '{oops'],
    ['not a list', '{"at":"x","message":"y"}'],
  ])('a stored log that is %s reads as empty and is replaced by the next entry', (_n, stored) => {
    const { deps, raw } = memory(stored);
    expect(readErrorLog(deps)).toEqual([]);
    recordError('error', 'fresh', undefined, deps);
    expect(JSON.parse(raw()!)).toHaveLength(1);
  });

  it('keeps only entries with a text message and a text time', () => {
    const { deps } = memory(
      JSON.stringify([
        { at: 'a', kind: 'error', message: 'ok' },
        { at: 1, message: 'x' },
        'text',
        null,
        { at: 'b' },
      ]),
    );
    expect(readErrorLog(deps)).toEqual([{ at: 'a', kind: 'error', message: 'ok' }]);
  });

  it('does nothing without storage, and storage that throws is ignored', () => {
    expect(() =>
      recordError('error', 'x', undefined, { storage: null, now: () => 0 }),
    ).not.toThrow();
    const throwing: ErrorLogDeps = {
      storage: {
        getItem: () => {
          throw new Error('denied');
        },
        setItem: () => {
          throw new Error('denied');
        },
        removeItem: () => {},
      },
      now: () => 0,
    };
    expect(() => recordError('error', 'x', undefined, throwing)).not.toThrow();
    expect(readErrorLog(throwing)).toEqual([]);
  });
});

describe('errorLogText', () => {
  it.each([
    [[], 'No errors recorded.'],
    [
      [
        {
          at: '2026-12-15T09:30:00.000Z',
          kind: 'render',
          message: 'TypeError: bad',
          stack: 'at A\nat B',
        },
        { at: '2026-12-15T09:00:00.000Z', kind: 'error', message: 'Unknown error' },
      ],
      '[2026-12-15T09:30:00.000Z] (render) TypeError: bad\nat A\nat B\n\n[2026-12-15T09:00:00.000Z] (error) Unknown error',
    ],
  ])('%#', (entries, want) => expect(errorLogText(entries)).toBe(want));
});

describe('describeThrown', () => {
  const cyclic: Record<string, unknown> = { name: 'loop' };
  cyclic.self = cyclic;
  it.each<[string, unknown, string]>([
    ['an error', new RangeError('too far'), 'RangeError: too far'],
    ['a text', 'plain words', 'plain words'],
    ['an object', { code: 7 }, '{"code":7}'],
    ['a number', 42, '42'],
    ['undefined', undefined, 'undefined'],
    ['a cycle', cyclic, '[object Object]'],
    ['a bigint', 10n, '10'],
  ])('%s', (_n, value, message) => expect(describeThrown(value).message).toBe(message));
});

describe('installErrorCapture', () => {
  it('records uncaught errors and rejections until removed', () => {
    const { deps } = memory();
    const target = new EventTarget();
    const remove = installErrorCapture(target, deps);
    const errorEvent = (init: { error?: unknown; message?: string }) =>
      Object.assign(new Event('error'), init);
    target.dispatchEvent(errorEvent({ error: new TypeError('nope'), message: 'ignored' }));
    target.dispatchEvent(errorEvent({ message: 'Script error.' }));
    target.dispatchEvent(errorEvent({}));
    const cyclic: Record<string, unknown> = {};
    cyclic.me = cyclic;
    target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: cyclic }));
    remove();
    target.dispatchEvent(errorEvent({ message: 'after removal' }));
    expect(readErrorLog(deps).map((e) => [e.kind, e.message])).toEqual([
      ['unhandledrejection', '[object Object]'],
      ['error', 'Unknown error'],
      ['error', 'Script error.'],
      ['error', 'TypeError: nope'],
    ]);
  });
});

describe('renderFailure', () => {
  it('joins the error, its stack and the component stack, leaving out empty parts', () => {
    const err = new Error('broke');
    err.stack = 'at render';
    expect(renderFailure(err, '\n    at Row\n    at List')).toEqual({
      message: 'Error: broke',
      stack: 'at render\n    at Row\n    at List',
      details: 'Error: broke\nat render\n    at Row\n    at List',
    });
    const bare = new Error('x');
    bare.stack = '';
    expect(renderFailure(bare, null)).toEqual({
      message: 'Error: x',
      stack: '',
      details: 'Error: x',
    });
  });
});
