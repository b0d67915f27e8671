// The shell's network paths against hostile answers, on the real executable: redirects of any
// 3xx code to a host off the allowlist reach nothing, a compressed body that expands past the
// bridge's limit fails without taking the app down, and a manifest nested 200,000 levels deep
// fails the update check while the app keeps answering.
import { createServer, type Server } from 'node:http';
import { createServer as createTcpServer, type Server as TcpServer } from 'node:net';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App } from './harness';

// The run's own port for the stand-in service (the development API origin moves to it).
const PORT = Number(process.env.BREVORA_E2E_SERVICE_PORT ?? 3001);
const DEPTH = 200_000;

let app: App;
let service: Server;
let elsewhere: TcpServer;
let elsewherePort = 0;
let elsewhereConnections = 0;

const stolen = () => `http://127.0.0.1:${elsewherePort}/steal`;

function deepManifest(): string {
  const platforms = {
    'linux-x86_64': { url: `http://localhost:${PORT}/p.tar.gz`, signature: 'c2ln' },
  };
  const head = JSON.stringify({ version: '9.9.9', platforms }).slice(0, -1);
  return `${head},"x":${'['.repeat(DEPTH)}${']'.repeat(DEPTH)}}`;
}

beforeAll(async () => {
  // Counts connections, not requests: not even a connection may reach it.
  elsewhere = createTcpServer((socket) => {
    elsewhereConnections++;
    socket.destroy();
  });
  await new Promise<void>((ok) => elsewhere.listen(0, '127.0.0.1', ok));
  elsewherePort = (elsewhere.address() as { port: number }).port;

  const bomb = gzipSync(Buffer.alloc(100 * 1024 * 1024), { level: 9 });
  const manifest = deepManifest();
  service = createServer((req, res) => {
    const redirect = /^\/api\/redirect\/(\d+)$/.exec(req.url ?? '');
    if (redirect) {
      req.resume();
      res.writeHead(Number(redirect[1]), { Location: stolen(), 'Content-Length': '0' });
      res.end();
    } else if (req.url === '/api/bomb') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Encoding': 'gzip' });
      res.end(bomb);
    } else if (req.url === '/desktop/linux/latest.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(manifest);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((ok) => service.listen(PORT, '127.0.0.1', ok));
  app = await App.start({ env: { BREVORA_TEST_DEV_API_ORIGIN: `http://localhost:${PORT}` } });
}, 120_000);

afterAll(async () => {
  await app?.stop();
  service?.closeAllConnections();
  service?.close();
  elsewhere?.close();
});

describe('redirects', () => {
  it('a 300 or a 305 to another listener reaches nothing, from the bridge or fetch_bytes', async () => {
    for (const code of [300, 305]) {
      const url = `http://localhost:${PORT}/api/redirect/${code}`;
      const bridged = await app.execAsync<string[]>(
        'main',
        `const out = [];
         for (const init of [{}, { method: 'POST',
             headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
             body: 'grant_type=authorization_code&code=abc&code_verifier=xyz' }]) {
           try { const res = await globalThis.__brevoraShellFetch(args[0], init); out.push('answered ' + res.status); }
           catch (e) { out.push(e.message); }
         }
         return out;`,
        url,
      );
      const refused = `http.fetch: redirected to a destination not allowed: ${stolen()}`;
      expect(bridged, `${code}`).toEqual([refused, refused]);
      await expect(
        app.invoke('main', 'fetch_bytes', { url, authorization: 'Bearer secret' }),
      ).rejects.toThrow(
        `fetch_bytes: request: redirected to a destination not allowed: ${stolen()}`,
      );
    }
    expect(elsewhereConnections).toBe(0);
  });
});

describe('decoded bodies', () => {
  it('a gzip body expanding past 64 MiB fails with a clear error and the app answers on', async () => {
    const message = await app.execAsync<string>(
      'main',
      `try { const res = await globalThis.__brevoraShellFetch(args[0]); return 'answered ' + res.status; }
       catch (e) { return e.message; }`,
      `http://localhost:${PORT}/api/bomb`,
    );
    expect(message).toBe('http.fetch: the response body is larger than 64 MiB');
    expect(await app.invoke('main', 'app.version')).toBe('0.3.5');
  });
});

describe('update check', () => {
  it('a manifest nested 200,000 levels deep answers an error while the app keeps running', async () => {
    const pid = app.pid();
    await expect(app.invoke('main', 'updater.check')).rejects.toThrow(
      'the update manifest is nested deeper than 64 levels',
    );
    expect(app.pid()).toBe(pid);
    expect(await app.invoke('main', 'app.version')).toBe('0.3.5');
    expect(await app.invoke('quickadd', 'app.name')).toBe('Brevora Tasks');
  });
});
