import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App } from './harness';

let app: App;

beforeAll(async () => {
  app = await App.start();
});
afterAll(async () => {
  await app?.stop();
});

// Starts await_oauth_redirect in the page without waiting for it; `settled` reads its outcome.
async function startAwait(args: Record<string, unknown> = {}) {
  await app.exec(
    'main',
    `window.__redirect = fetch('ipc://localhost/await_oauth_redirect', { method: 'POST', body: ${JSON.stringify(JSON.stringify(args))} })
       .then(async (r) => ({ status: r.status, body: await r.json() }));`,
  );
  return () =>
    app.execAsync<{ status: number; body: unknown }>('main', 'return await window.__redirect;');
}

describe('loopback sign-in listener through the command interface', () => {
  it('hands the browser the success page and the page the full redirect URL', async () => {
    const handle = await app.invoke<{ redirectUri: string; port: number }>(
      'main',
      'start_oauth_listener',
    );
    expect(handle.redirectUri).toBe(`http://127.0.0.1:${handle.port}/oauth/callback`);
    const settled = await startAwait();
    const favicon = await fetch(`http://127.0.0.1:${handle.port}/favicon.ico`);
    expect(favicon.status).toBe(404);
    expect(await favicon.text()).toBe('Not found.');
    const page = await fetch(`${handle.redirectUri}?code=abc&state=xyz`);
    expect(page.status).toBe(200);
    expect(page.headers.get('content-type')).toBe('text/html; charset=utf-8');
    expect(await page.text()).toContain("You're signed in");
    expect(await settled()).toEqual({
      status: 200,
      body: `${handle.redirectUri}?code=abc&state=xyz`,
    });
  });

  it("turns away a callback without the sign-in's state and keeps waiting for the real one", async () => {
    const handle = await app.invoke<{ redirectUri: string }>('main', 'start_oauth_listener');
    const settled = await startAwait({ state: 'st-1' });
    for (const query of ['?code=evil&state=other', '?error=access_denied', '']) {
      const forged = await fetch(`${handle.redirectUri}${query}`);
      expect(forged.status, query).toBe(400);
      expect(await forged.text()).not.toContain("You're signed in");
    }
    const page = await fetch(`${handle.redirectUri}?code=abc&state=st-1`);
    expect(await page.text()).toContain("You're signed in");
    expect(await settled()).toEqual({
      status: 200,
      body: `${handle.redirectUri}?code=abc&state=st-1`,
    });
  });

  it('ends a wait with SIGN_IN_CANCELLED when cancelled', async () => {
    const handle = await app.invoke<{ port: number }>('main', 'start_oauth_listener');
    const settled = await startAwait();
    expect(await app.invoke('quickadd', 'cancel_oauth_listener')).toBeNull();
    expect(await settled()).toEqual({ status: 400, body: 'SIGN_IN_CANCELLED' });
    await expect(fetch(`http://127.0.0.1:${handle.port}/oauth/callback`)).rejects.toThrow();
  });

  it('answers an await without a start at once', async () => {
    await expect(app.invoke('main', 'await_oauth_redirect')).rejects.toThrow(
      'No sign-in is in progress.',
    );
  });
});
