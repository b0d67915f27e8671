// @vitest-environment node
// Node's own Request, FormData and Blob: the same realm, as in the web view.
import { describe, expect, it, vi } from 'vitest';
import { bytesToBase64, createShellFetch, responseFromBridge } from './shellFetch';

type Call = { command: string; args: Record<string, unknown> };

function frame(
  head: {
    status: number;
    statusText?: string;
    url?: string;
    headers?: [string, string][];
    digest?: string;
  },
  body: Uint8Array | string = '',
): ArrayBuffer {
  const line = JSON.stringify({ statusText: '', url: '', headers: [], ...head }) + '\n';
  const bodyBytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
  const out = new Uint8Array(new TextEncoder().encode(line).length + bodyBytes.length);
  out.set(new TextEncoder().encode(line));
  out.set(bodyBytes, out.length - bodyBytes.length);
  return out.buffer;
}

function fakeShell(answer: (call: Call) => Promise<unknown>) {
  const calls: Call[] = [];
  const fallback = vi.fn(async () => new Response('from the web'));
  const fetch = createShellFetch({
    invoke: async <T>(command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      return (await answer({ command, args })) as T;
    },
    isInShell: () => true,
    fallback,
  });
  return { fetch, calls, fallback };
}

function at<T>(items: T[], index: number): T {
  const item = items[index];
  if (item === undefined) throw new Error(`no item ${index}`);
  return item;
}

function decodeBody(args: Record<string, unknown>): Uint8Array {
  const bin = atob(args.body as string);
  return Uint8Array.from(bin, (c) => c.charCodeAt(0));
}

describe('shellFetch', () => {
  it('round-trips a JSON request and answer through http.fetch', async () => {
    const { fetch, calls } = fakeShell(async () =>
      frame(
        {
          status: 201,
          statusText: 'Created',
          url: 'http://localhost:3001/api/tasks',
          headers: [['content-type', 'application/json']],
        },
        '{"id":"t1","title":"Call ✓"}',
      ),
    );
    const res = await fetch('http://localhost:3001/api/tasks', {
      method: 'POST',
      headers: { Authorization: 'Bearer tok', 'Content-Type': 'application/json' },
      body: JSON.stringify({ title: 'Call ✓' }),
    });
    expect(res.status).toBe(201);
    expect(res.ok).toBe(true);
    expect(res.statusText).toBe('Created');
    expect(res.url).toBe('http://localhost:3001/api/tasks');
    expect(res.headers.get('Content-Type')).toBe('application/json');
    expect(await res.json()).toEqual({ id: 't1', title: 'Call ✓' });

    expect(calls).toHaveLength(1);
    const args = at(calls, 0).args;
    expect(at(calls, 0).command).toBe('http.fetch');
    expect(args.method).toBe('POST');
    expect(args.url).toBe('http://localhost:3001/api/tasks');
    expect(args.headers).toEqual(
      expect.arrayContaining([
        ['authorization', 'Bearer tok'],
        ['content-type', 'application/json'],
      ]),
    );
    expect(new TextDecoder().decode(decodeBody(args))).toBe('{"title":"Call ✓"}');
    expect(typeof args.rid).toBe('number');
  });

  it.each([
    ['bytes', new Uint8Array([0, 1, 2, 253, 254, 255]), [0, 1, 2, 253, 254, 255]],
    ['URLSearchParams', new URLSearchParams({ a: '1 2' }), [...new TextEncoder().encode('a=1+2')]],
  ])('sends a %s body byte for byte', async (_kind, body, want) => {
    const { fetch, calls } = fakeShell(async () => frame({ status: 200 }));
    await fetch('http://localhost:3001/api/x', { method: 'PUT', body: body as BodyInit });
    expect([...decodeBody(at(calls, 0).args)]).toEqual(want);
  });

  it('serialises a multipart form with its boundary', async () => {
    const { fetch, calls } = fakeShell(async () => frame({ status: 200 }));
    const form = new FormData();
    form.append('file', new Blob(['hello'], { type: 'text/plain' }), 'a.txt');
    await fetch('http://localhost:3001/api/upload', { method: 'POST', body: form });
    const headers = at(calls, 0).args.headers as [string, string][];
    const type = headers.find(([n]) => n === 'content-type')?.[1] ?? '';
    expect(type).toMatch(/^multipart\/form-data; boundary=/);
    const text = new TextDecoder().decode(decodeBody(at(calls, 0).args));
    expect(text).toContain(type.split('boundary=')[1]);
    expect(text).toContain('filename="a.txt"');
    expect(text).toContain('hello');
  });

  it('sends no body for a GET', async () => {
    const { fetch, calls } = fakeShell(async () => frame({ status: 200 }));
    await fetch('http://localhost:3001/api/x');
    expect(at(calls, 0).args.method).toBe('GET');
    expect(at(calls, 0).args.body).toBeNull();
  });

  it('answers raw bytes exactly, and empty bodies for 204', async () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
    const { fetch } = fakeShell(async ({ args }) =>
      String(args.url).endsWith('/bin') ? frame({ status: 200 }, bytes) : frame({ status: 204 }),
    );
    expect([
      ...new Uint8Array(await (await fetch('http://localhost:3001/bin')).arrayBuffer()),
    ]).toEqual([...bytes]);
    const empty = await fetch('http://localhost:3001/none', { method: 'DELETE' });
    expect(empty.status).toBe(204);
    expect(await empty.text()).toBe('');
  });

  it('keeps error statuses as answers', async () => {
    const { fetch } = fakeShell(async () =>
      frame({ status: 404, statusText: 'Not Found' }, '{"error":"Task not found"}'),
    );
    const res = await fetch('http://localhost:3001/api/tasks/9');
    expect(res.ok).toBe(false);
    expect(res.status).toBe(404);
    expect(await res.text()).toBe('{"error":"Task not found"}');
  });

  it.each([
    ['a first poll', '', frame({ status: 200, digest: 'd1' }, '[1]'), 200, '[1]', 'd1'],
    ['the same answer', 'd1', frame({ status: 304, digest: 'd1' }), 304, '', 'd1'],
    ['a GET that asks for no digest', undefined, frame({ status: 200 }, '[1]'), 200, '[1]', null],
    [
      "a service's own digest header",
      undefined,
      frame({ status: 200, headers: [['x-brevora-body-digest', 'forged']] }, '[1]'),
      200,
      '[1]',
      null,
    ],
  ])(
    'passes on the digest the bridge names: %s',
    async (_, sameAs, answer, status, text, digest) => {
      const { fetch, calls } = fakeShell(async () => answer);
      const res = await fetch('http://localhost:3001/api/tasks', { sameAs });
      expect(at(calls, 0).args.sameAs).toBe(sameAs);
      expect(res.status).toBe(status);
      expect(await res.text()).toBe(text);
      expect(res.headers.get('X-Brevora-Body-Digest')).toBe(digest);
    },
  );

  it('turns a refused or failed request into a TypeError carrying the shell text', async () => {
    const { fetch } = fakeShell(async () => {
      throw 'http.fetch: url not in the allowlist: https://evil.com/';
    });
    await expect(fetch('https://evil.com/')).rejects.toThrow(
      new TypeError('http.fetch: url not in the allowlist: https://evil.com/'),
    );
  });

  it('does not call the shell when the signal is already aborted', async () => {
    const { fetch, calls } = fakeShell(async () => frame({ status: 200 }));
    const controller = new AbortController();
    controller.abort();
    await expect(
      fetch('http://localhost:3001/x', { signal: controller.signal }),
    ).rejects.toMatchObject({
      name: 'AbortError',
    });
    expect(calls).toHaveLength(0);
  });

  it('aborting cancels the request in the shell and rejects at once', async () => {
    let release: (v: unknown) => void = () => {};
    const { fetch, calls } = fakeShell(async ({ command }) => {
      if (command === 'http.cancel') {
        release(Promise.reject('http.fetch: cancelled'));
        return null;
      }
      return new Promise((resolve) => (release = resolve));
    });
    const controller = new AbortController();
    const pending = fetch('http://localhost:3001/slow', { signal: controller.signal });
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    controller.abort(new DOMException('timed out', 'AbortError'));
    await expect(pending).rejects.toMatchObject({ name: 'AbortError', message: 'timed out' });
    const fetchCall = calls.find((c) => c.command === 'http.fetch');
    const cancelCall = calls.find((c) => c.command === 'http.cancel');
    expect(cancelCall?.args).toEqual({ rid: fetchCall?.args.rid });
  });

  it('gives every request its own id', async () => {
    const { fetch, calls } = fakeShell(async () => frame({ status: 200 }));
    await Promise.all([fetch('http://localhost:3001/a'), fetch('http://localhost:3001/b')]);
    expect(at(calls, 0).args.rid).not.toBe(at(calls, 1).args.rid);
  });

  it("falls back to the web's fetch outside the shell", async () => {
    const fallback = vi.fn(async () => new Response('web'));
    const invoke = vi.fn();
    const fetch = createShellFetch({ invoke, isInShell: () => false, fallback });
    const res = await fetch('http://localhost:3001/x', { method: 'GET' });
    expect(await res.text()).toBe('web');
    expect(fallback).toHaveBeenCalledWith('http://localhost:3001/x', { method: 'GET' });
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('bridge framing', () => {
  it('encodes Base64 in chunks for large bodies', () => {
    const big = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 31) & 0xff);
    expect(Buffer.from(bytesToBase64(big), 'base64').equals(Buffer.from(big))).toBe(true);
  });

  it('rejects an answer that is not a framed byte buffer', () => {
    expect(() => responseFromBridge({ status: 200 })).toThrow(TypeError);
    expect(() => responseFromBridge(new Uint8Array([1, 2, 3]).buffer)).toThrow(TypeError);
  });

  it('keeps a body that itself contains line feeds', async () => {
    const res = responseFromBridge(frame({ status: 200 }, 'a\nb\n'));
    expect(await res.text()).toBe('a\nb\n');
  });
});
