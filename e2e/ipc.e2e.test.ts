import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, waitFor } from './harness';

let app: App;
let server: Server;
let port = 0;
let hits = 0;

beforeAll(async () => {
  server = createServer((_req, res) => {
    hits++;
    res.writeHead(200, { 'Content-Type': 'text/javascript' });
    res.end('window.__foreign = 1;');
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  port = (server.address() as { port: number }).port;
  app = await App.start();
});

afterAll(async () => {
  await app?.stop();
  server?.close();
});

describe('command interface', () => {
  it('round-trips a synchronous command and names the calling window', async () => {
    expect(await app.invoke('main', 'test.echo', { value: { a: [1, 'two'] } })).toEqual({
      value: { a: [1, 'two'] },
      window: 'main',
    });
    expect(await app.invoke('quickadd', 'test.echo', { value: null })).toEqual({
      value: null,
      window: 'quickadd',
    });
  });

  it('round-trips an asynchronous command without blocking others', async () => {
    const [slow, fast] = await app.execAsync<[unknown, unknown]>(
      'main',
      `const call = (c, a) => fetch('ipc://localhost/' + c, { method: 'POST', body: JSON.stringify(a) }).then((r) => r.json());
       const t0 = performance.now();
       const slow = call('test.sleep_echo', { value: 'late', ms: 400 }).then((v) => [v, performance.now() - t0]);
       const fast = call('test.echo', { value: 'now' }).then((v) => [v, performance.now() - t0]);
       return Promise.all([slow, fast]);`,
    );
    expect(slow).toEqual(['late', expect.any(Number)]);
    expect(fast).toEqual([{ value: 'now', window: 'main' }, expect.any(Number)]);
    expect((fast as [unknown, number])[1]).toBeLessThan((slow as [unknown, number])[1]);
  });

  it('delivers a raw-byte result as bytes, not as a JSON array', async () => {
    const result = await app.invoke<{ bytes: number[]; isArrayBuffer: boolean }>(
      'main',
      'test.bytes',
      {
        length: 300,
      },
    );
    expect(result.isArrayBuffer).toBe(true);
    expect(result.bytes).toHaveLength(300);
    expect(result.bytes[255]).toBe(255);
    expect(result.bytes[256]).toBe(0);
  });

  it.each([
    ['an unknown command', 'no_such_command', {}, 'unknown command: no_such_command'],
    ['a name in another case', 'Test.Echo', { value: 1 }, 'unknown command: Test.Echo'],
    ['a missing argument', 'test.sleep_echo', { value: 'x' }, 'missing required key ms'],
    ['a mistyped argument', 'test.sleep_echo', { value: 'x', ms: '5' }, 'expected an integer'],
  ])('refuses %s with a text naming it', async (_what, command, args, text) => {
    await expect(app.invoke('main', command, args)).rejects.toThrow(text);
  });

  it('refuses a body nested past the limit and keeps answering', async () => {
    const refused = await app.execAsync<[number, unknown]>(
      'main',
      `const body = '{"value":' + '['.repeat(100000) + ']'.repeat(100000) + '}';
       const r = await fetch('ipc://localhost/test.echo', { method: 'POST', body });
       return [r.status, await r.json()];`,
    );
    expect(refused).toEqual([
      400,
      'invalid args for command `test.echo`: nested deeper than 64 levels',
    ]);
    expect(await app.invoke('main', 'test.echo', { value: 'still here' })).toEqual({
      value: 'still here',
      window: 'main',
    });
  });

  it('answers a large body, parsed away from the window, like a small one', async () => {
    const long = 'x'.repeat(300_000);
    const echoed = await app.invoke<{ value: string; window: string }>('main', 'test.echo', {
      value: long,
    });
    expect(echoed.value).toHaveLength(long.length);
    expect(echoed.window).toBe('main');
  });

  it('passes a command error text through', async () => {
    await expect(app.invoke('main', 'test.fail')).rejects.toThrow(
      'Could not do the test thing: on purpose',
    );
  });
});

describe('content-security policy and assets', () => {
  it('blocks an inline script and a script from another origin', async () => {
    const result = await app.execAsync<{ inline: unknown; foreign: unknown; violations: string[] }>(
      'main',
      `const violations = [];
       document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
       const inline = document.createElement('script');
       inline.textContent = 'window.__inline = 1;';
       document.head.appendChild(inline);
       const foreign = document.createElement('script');
       foreign.src = 'http://127.0.0.1:' + args[0] + '/x.js';
       document.head.appendChild(foreign);
       await new Promise((r) => setTimeout(r, 500));
       return { inline: window.__inline ?? null, foreign: window.__foreign ?? null, violations };`,
      port,
    );
    expect(result.inline).toBeNull();
    expect(result.foreign).toBeNull();
    expect(result.violations.length).toBeGreaterThanOrEqual(2);
    expect(hits).toBe(0);
  });

  it('answers index.html for a path that is not embedded', async () => {
    const html = await app.execAsync<string>(
      'main',
      `return (await fetch('/no/such/file.js')).text();`,
    );
    expect(html).toContain('<div id="root"></div>');
    expect(html).toContain("default-src 'self'");
  });

  it('renders the gate in main and the quick-add root in quickadd', async () => {
    const mainRoot = () =>
      app.exec<string | null>(
        'main',
        `return document.querySelector('main')?.getAttribute('aria-label') ?? null`,
      );
    await waitFor('the sign-in screen', async () => (await mainRoot()) === 'Sign in');
    expect(
      await app.exec(
        'quickadd',
        `return document.querySelector('main')?.getAttribute('aria-label')`,
      ),
    ).toBe('Quick add');
  });
});
