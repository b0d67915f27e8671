// The platform services on the real executable: the HTTP bridge through the app's own
// shellFetch, fetch_bytes, the link-click script and the opener, against a loopback server that
// the build's development-API setting is pointed at for this run.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, waitFor } from './harness';

const BIG = 100 * 1024 * 1024;

/** Byte i of the big download; the page and this file compute the same checksum. */
function bigByte(i: number) {
  return (i * 7919 + Math.floor(i / 65521)) & 0xff;
}

function bigChecksum(): number {
  let h = 0;
  for (let i = 0; i < BIG; i++) h = (Math.imul(h, 31) + bigByte(i)) | 0;
  return h;
}

let app: App;
let server: Server;
let port = 0;
let dir = '';
const slowClosed: number[] = [];

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((ok) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (c) => (body += c));
    req.on('end', () => ok(body));
  });
}

beforeAll(async () => {
  server = createServer(async (req, res) => {
    if (req.url === '/api/echo') {
      const body = await readBody(req);
      res.writeHead(201, { 'Content-Type': 'application/json', 'X-Served-By': 'e2e' });
      res.end(
        JSON.stringify({
          method: req.method,
          body: JSON.parse(body),
          authorization: req.headers.authorization,
          client: req.headers['x-brevora-client'],
        }),
      );
    } else if (req.url === '/api/slow') {
      req.socket.on('close', () => slowClosed.push(Date.now()));
      res.writeHead(200, { 'Content-Length': '10' });
      res.flushHeaders();
    } else if (req.url === '/api/big') {
      res.writeHead(200, { 'Content-Length': String(BIG) });
      let off = 0;
      const pump = () => {
        while (off < BIG) {
          const n = Math.min(1 << 20, BIG - off);
          const chunk = Buffer.allocUnsafe(n);
          for (let j = 0; j < n; j++) chunk[j] = bigByte(off + j);
          off += n;
          if (!res.write(chunk)) return void res.once('drain', pump);
        }
        res.end();
      };
      pump();
    } else if (req.url === '/api/denied') {
      res.writeHead(401, { 'Content-Type': 'application/json' });
      res.end('{"code":"OAUTH_TOKEN_EXPIRED"}');
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  port = (server.address() as { port: number }).port;
  dir = mkdtempSync(join(tmpdir(), 'brevora-opener-'));
  app = await App.start({
    env: {
      BREVORA_TEST_DEV_API_ORIGIN: `http://localhost:${port}`,
      BREVORA_OPENER: `sh -c 'printf "%s\\n" "$0" >> ${join(dir, 'opened.txt')}'`,
    },
  });
}, 120_000);

afterAll(async () => {
  await app?.stop();
  server?.close();
  server?.closeAllConnections();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('HTTP bridge through shellFetch', () => {
  it('round-trips JSON with status, headers and body', async () => {
    const result = await app.execAsync<Record<string, unknown>>(
      'main',
      `const res = await globalThis.__brevoraShellFetch(args[0], {
         method: 'POST',
         headers: { Authorization: 'Bearer tok', 'X-Brevora-Client': 'desktop', 'Content-Type': 'application/json' },
         body: JSON.stringify({ title: 'Call the supplier ✓', n: 3 }),
       });
       return { status: res.status, ok: res.ok, served: res.headers.get('x-served-by'), json: await res.json() };`,
      `http://localhost:${port}/api/echo`,
    );
    expect(result).toEqual({
      status: 201,
      ok: true,
      served: 'e2e',
      json: {
        method: 'POST',
        body: { title: 'Call the supplier ✓', n: 3 },
        authorization: 'Bearer tok',
        client: 'desktop',
      },
    });
  });

  it('refuses a destination outside the allowlist with a text naming it', async () => {
    const message = await app.execAsync<string>(
      'main',
      `try { await globalThis.__brevoraShellFetch(args[0]); return 'sent'; }
       catch (e) { return e.name + ': ' + e.message; }`,
      `http://127.0.0.1:${port}/api/echo`,
    );
    expect(message).toBe(
      `TypeError: http.fetch: url not in the allowlist: http://127.0.0.1:${port}/api/echo`,
    );
  });

  it('an abort frees a slow request at once', async () => {
    const before = slowClosed.length;
    const result = await app.execAsync<{ name: string; ms: number }>(
      'main',
      `const controller = new AbortController();
       const t0 = performance.now();
       setTimeout(() => controller.abort(), 500);
       try { await globalThis.__brevoraShellFetch(args[0], { signal: controller.signal }); return { name: 'resolved', ms: 0 }; }
       catch (e) { return { name: e.name, ms: performance.now() - t0 }; }`,
      `http://localhost:${port}/api/slow`,
    );
    expect(result.name).toBe('AbortError');
    expect(result.ms).toBeLessThan(5000);
    // The shell closed the connection: the server sees it go.
    await waitFor('the slow connection to close', () => slowClosed.length > before, 5000);
  });
});

describe('fetch_bytes', () => {
  it('delivers 100 MB intact as bytes', async () => {
    const got = await app.execAsync<{ length: number; sum: number; isBuffer: boolean }>(
      'main',
      `const res = await fetch('ipc://localhost/fetch_bytes', { method: 'POST', headers: { 'Content-Type': 'text/plain' },
         body: JSON.stringify({ url: args[0], authorization: 'Bearer tok' }) });
       if (res.status !== 200) throw await res.text();
       const buf = await res.arrayBuffer();
       const bytes = new Uint8Array(buf);
       let h = 0;
       for (let i = 0; i < bytes.length; i++) h = (Math.imul(h, 31) + bytes[i]) | 0;
       return { length: bytes.length, sum: h, isBuffer: buf instanceof ArrayBuffer };`,
      `http://localhost:${port}/api/big`,
    );
    expect(got.isBuffer).toBe(true);
    expect(got.length).toBe(BIG);
    expect(got.sum).toBe(bigChecksum());
  }, 120_000);

  it('answers "fetch_bytes: HTTP 401" for a 401', async () => {
    await expect(
      app.invoke('main', 'fetch_bytes', {
        url: `http://localhost:${port}/api/denied`,
        authorization: 'Bearer old',
      }),
    ).rejects.toThrow('fetch_bytes: HTTP 401');
  });
});

describe('link clicks and the opener', () => {
  const opened = () => {
    const file = join(dir, 'opened.txt');
    return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
  };

  it('hands only the right clicks to the opener, which opens only allowed URLs', async () => {
    const base = 'http://localhost:3001';
    const cases: [string, Record<string, unknown>, boolean][] = [
      // [link, click, handed to the opener]
      [`<a target="_blank" href="${base}/dashboard">`, {}, true],
      [`<a target="_BLANK" href="${base}/pricing"><span>inner</span></a>`, { inner: true }, true],
      [`<a href="${base}/issues">`, { ctrlKey: true }, true],
      [`<a href="${base}/ideas">`, { shiftKey: true }, true],
      [`<a href="${base}/no-modifier">`, {}, false],
      [`<a target="_blank" href="${base}/meta">`, { metaKey: true }, false],
      [`<a target="_blank" href="${base}/alt">`, { altKey: true }, false],
      [`<a target="_blank" href="${base}/middle">`, { button: 1 }, false],
      [`<a target="_blank" href="${base}/prevented">`, { prevent: true }, false],
      [`<a target="_blank" href="ftp://localhost/file">`, {}, false],
      [`<a target="_blank" href="https://evil.example/">`, {}, true],
      [`<a target="_blank" href="mailto:someone@example.com">`, {}, true],
    ];
    const handed = await app.execAsync<string[]>(
      'main',
      `const handed = [];
       const realFetch = window.fetch;
       window.fetch = (url, init) => {
         if (String(url).endsWith('/opener.open_url')) handed.push(JSON.parse(init.body).url);
         return realFetch(url, init);
       };
       // Registered after the shell's listener: keeps the page in place whatever it decided.
       const stay = (e) => e.preventDefault();
       window.addEventListener('click', stay);
       try {
         for (const [html, click] of args[0]) {
           const host = document.createElement('div');
           host.innerHTML = html.endsWith('</a>') ? html : html + 'link</a>';
           document.body.appendChild(host);
           const link = host.querySelector('a');
           if (click.prevent) link.addEventListener('click', (e) => e.preventDefault());
           const target = click.inner ? link.querySelector('span') : link;
           target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true,
             button: click.button ?? 0, ctrlKey: !!click.ctrlKey, shiftKey: !!click.shiftKey,
             metaKey: !!click.metaKey, altKey: !!click.altKey }));
           host.remove();
         }
       } finally {
         window.removeEventListener('click', stay);
         window.fetch = realFetch;
       }
       return handed;`,
      cases,
    );
    const want = cases
      .filter(([, , h]) => h)
      .map(([html]) => /href="([^"]+)"/.exec(html)![1]!)
      .map((u) => new URL(u).href);
    expect(handed).toEqual(want);
    // The opener's allowlist lets through only the app's own origins (and localhost).
    const expected = want.filter((u) => u.startsWith(base));
    await waitFor('the opener to run', () => opened().length >= expected.length, 10_000);
    expect(opened().sort()).toEqual(expected.sort());
  });
});

describe('the other services', () => {
  it('report the application and notification state', async () => {
    expect(await app.invoke('main', 'app.name')).toBe('Brevora Tasks');
    expect(await app.invoke('quickadd', 'app.version')).toBe('0.3.5');
    expect(await app.invoke('main', 'app.identifier')).toBe('com.brevora.tasks');
    // The private session bus of the test has no notification server.
    expect(await app.invoke('main', 'notification.permission')).toBe('denied');
    expect(await app.invoke('main', 'window.is_maximized')).toBe(false);
  });
});
