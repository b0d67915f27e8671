import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, isInShell, listen, windowLabel } from './shell';

function installBridge(label: unknown = 'main') {
  const handlers = new Map<string, (p: unknown) => void>();
  window.__BREVORA_IPC__ = {
    label: label as string,
    config: {} as never,
    listen: (event, fn) => {
      handlers.set(event, fn);
      return () => handlers.delete(event);
    },
  };
  return handlers;
}

function respond(status: number, body: BodyInit, type: string) {
  return vi.fn(async () => new Response(body, { status, headers: { 'Content-Type': type } }));
}

describe('shell bridge', () => {
  beforeEach(() => installBridge());
  afterEach(() => {
    delete window.__BREVORA_IPC__;
    vi.unstubAllGlobals();
  });

  it('posts JSON arguments to the command and resolves with its JSON result', async () => {
    const fetchMock = respond(200, JSON.stringify({ ok: 1 }), 'application/json');
    vi.stubGlobal('fetch', fetchMock);
    await expect(invoke('load_token', { orgId: 'o 1' })).resolves.toEqual({ ok: 1 });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('ipc://localhost/load_token');
    expect(init.method).toBe('POST');
    expect(JSON.parse(init.body as string)).toEqual({ orgId: 'o 1' });
  });

  it('resolves raw-byte results as an ArrayBuffer', async () => {
    vi.stubGlobal('fetch', respond(200, new Uint8Array([0, 1, 255]), 'application/octet-stream'));
    const bytes = await invoke<ArrayBuffer>('fetch_bytes', { url: 'x', authorization: 'y' });
    expect([...new Uint8Array(bytes)]).toEqual([0, 1, 255]);
  });

  it.each([
    [
      'a JSON error text',
      JSON.stringify('No sign-in is in progress.'),
      'No sign-in is in progress.',
    ],
    ['a body that is not JSON', 'plain failure', 'plain failure'],
  ])('rejects with the error text for %s', async (_name, body, text) => {
    vi.stubGlobal('fetch', respond(400, body, 'application/json'));
    await expect(invoke('await_oauth_redirect')).rejects.toBe(text);
  });

  it('rejects with a text when the transport fails or there is no shell', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Load failed'))),
    );
    await expect(invoke('x')).rejects.toBe('x: Load failed');
    delete window.__BREVORA_IPC__;
    expect(isInShell()).toBe(false);
    await expect(invoke('x')).rejects.toMatch(/not running inside the desktop shell/);
  });

  it('reads the window label and delivers events', () => {
    const handlers = installBridge('quickadd');
    expect(windowLabel()).toBe('quickadd');
    const seen: unknown[] = [];
    const stop = listen<string>('hotkey-unavailable', (p) => seen.push(p));
    handlers.get('hotkey-unavailable')?.('CmdOrCtrl+Shift+Space');
    expect(seen).toEqual(['CmdOrCtrl+Shift+Space']);
    stop();
    expect(handlers.has('hotkey-unavailable')).toBe(false);
    installBridge(42);
    expect(windowLabel()).toBeUndefined();
  });
});
