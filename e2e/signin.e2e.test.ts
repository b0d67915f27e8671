// Sign-in and session end to end: the real app against the local service, the session in a real gnome-keyring, the browser Debian's headless Chromium.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App, ROOT, waitFor } from './harness';
import {
  Desk,
  admin,
  bodyText,
  clickButton,
  reload,
  seedSession,
  useDeskPerTest,
  waitForText,
} from './signedIn';
import { saveScreenshot } from './views';

const CHROMIUM = '/usr/bin/chromium';

/** A test home whose browser is headless Chromium giving consent, logging what it opened. */
class BrowserDesk extends Desk {
  readonly browserLog = join(this.home, 'browser.log');

  override open() {
    return super.open({
      BREVORA_OPENER: `${process.execPath} ${join(ROOT, 'e2e/tools/consent-browser.mjs')}`,
      BREVORA_E2E_BROWSER_LOG: this.browserLog,
    });
  }

  browserLines(): string[] {
    return existsSync(this.browserLog)
      ? readFileSync(this.browserLog, 'utf8').trim().split('\n').filter(Boolean)
      : [];
  }

  override async close() {
    const pids = existsSync(`${this.browserLog}.pids`)
      ? readFileSync(`${this.browserLog}.pids`, 'utf8').split('\n').filter(Boolean).map(Number)
      : [];
    for (const pid of pids) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // Already gone.
      }
    }
    await super.close();
  }
}

let app: App | undefined;

const desk = useDeskPerTest(
  async () => {
    await app?.stop();
    app = undefined;
  },
  { make: () => new BrowserDesk(), waitMs: 60_000 },
);

const start = (env: Record<string, string> = {}) => App.start({ env: { ...desk().env, ...env } });

const storageDump = (a: App) =>
  a.exec<Record<string, string>>(
    'main',
    'return Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]))',
  );

describe('sign-in', () => {
  it(
    'signs in through the browser and is signed in again after a restart without it',
    { skip: !existsSync(CHROMIUM), timeout: 120_000 },
    async () => {
      app = await start();
      await waitForText(app, 'Your tasks and your agents, always a click away.');
      expect(await clickButton(app, 'Sign in')).toBe(true);
      await waitForText(app, 'Northwind Studio', 'main', 60_000);
      await waitForText(app, 'dana@northwind.test');
      await waitFor('the task count in the sidebar', () =>
        app!.exec<boolean>(
          'main',
          'const c = document.querySelector(".sidebar-count"); return !!c && /^\\d+$/.test(c.textContent);',
        ),
      );
      await waitFor('the browser to finish', () => desk().browserLines().length >= 2);
      expect(desk().browserLines()).toEqual([
        'opened /oauth/authorize',
        expect.stringMatching(/^returned /),
      ]);

      const orgId = await app.invoke<string>('main', 'get_active_org');
      const stored = await app.invoke<{ access_token: string; email: string }>(
        'main',
        'load_token',
        { orgId },
      );
      expect(stored.email).toBe('dana@northwind.test');
      expect(stored.access_token.length).toBeGreaterThan(10);
      const storage = await storageDump(app);
      expect(storage['brevora.clientId.tasks']).toBeTruthy();
      expect(JSON.stringify(storage)).not.toContain(stored.access_token);
      expect(app.stderr()).not.toContain(stored.access_token);

      await app.stop();
      app = await start({ BREVORA_OPENER: 'false' });
      await waitForText(app, 'Northwind Studio');
      expect(await bodyText(app)).not.toContain('Create an account');
      expect(desk().browserLines()).toHaveLength(2);
    },
  );

  it('returns quietly to the sign-in screen when cancelled while waiting', async () => {
    app = await start({ BREVORA_E2E_CONSENT: 'none' });
    await waitForText(app, 'Create an account');
    await clickButton(app, 'Sign in');
    await waitForText(app, 'Waiting for your browser…');
    await waitFor(
      'the consent page',
      () => desk().browserLines().includes('opened /oauth/authorize'),
      30_000,
    );
    expect(await clickButton(app, 'Cancel')).toBe(true);
    await waitForText(app, 'Create an account');
    expect(await app.exec('main', 'return document.querySelector("[role=alert]")')).toBeNull();
    expect(await app.invoke('main', 'get_active_org')).toBeNull();
  });
});

describe('session', () => {
  it("signs out and clears the workspace's cache, queue and pins", async () => {
    app = await start();
    await waitForText(app, 'Create an account');
    const issued = await seedSession(app);
    await app.exec(
      'main',
      `localStorage.setItem('brevora.offlineQueue.' + arguments[0],
         JSON.stringify([{ taskId: 'gone', kind: 'status', value: 'DONE', at: 1 }]));
       localStorage.setItem('brevora.myday', JSON.stringify({ date: '2000-01-01', ids: ['a'] }));`,
      issued.org_id,
    );
    await reload(app);
    await waitForText(app, issued.org_name);
    await waitFor('the task cache', async () =>
      Boolean((await storageDump(app!))[`brevora.taskCache.${issued.org_id}`]),
    );

    expect(await clickButton(app, 'Sign out')).toBe(true);
    await waitForText(app, 'Create an account');
    const keys = Object.keys(await storageDump(app));
    expect(keys.filter((k) => k.includes(issued.org_id) || k === 'brevora.myday')).toEqual([]);
    expect(await app.invoke('main', 'get_active_org')).toBeNull();
    expect(await app.invoke('main', 'load_token', { orgId: issued.org_id })).toBeNull();
  });

  it('signs out with the service message when the token expires', async () => {
    app = await start();
    await waitForText(app, 'Create an account');
    const issued = await seedSession(app);
    await reload(app, { pollSeconds: 1 });
    await waitForText(app, issued.org_name);
    await admin('/tokens/expire', { token: issued.access_token });
    const alert = await waitFor(
      'the sign-in error',
      () =>
        app!.exec<string | false>(
          'main',
          'return document.querySelector("[role=alert]")?.textContent ?? false',
        ),
      20_000,
      200,
    );
    expect(alert).toMatch(/expired/i);
    expect(await bodyText(app)).toContain('Create an account');
    expect(await app.invoke('main', 'load_token', { orgId: issued.org_id })).toBeNull();
  });

  it('says how many changes saved offline a forced sign-out discards', async () => {
    app = await start();
    await waitForText(app, 'Create an account');
    const issued = await seedSession(app);
    // Out of reach, so the queued changes stay unsent; then the session ends at the service.
    await admin('/faults', { path: '/api/*', drop: true, count: 1_000_000 });
    try {
      await app.exec(
        'main',
        `localStorage.setItem(arguments[0], JSON.stringify([
           { taskId: 'gone-1', kind: 'status', value: 'DONE', at: 1 },
           { taskId: 'gone-2', kind: 'priority', value: 'HIGH', at: 2 },
         ]));`,
        `brevora.offlineQueue.${issued.org_id}`,
      );
      await reload(app, { pollSeconds: 1 });
      await waitForText(app, issued.org_name);
      await admin('/tokens/expire', { token: issued.access_token });
    } finally {
      await admin('/faults', {}, 'DELETE');
    }
    await waitForText(app, 'Create an account', 'main', 30_000);
    const alert = await app.exec<string>(
      'main',
      'return [...document.querySelectorAll("[role=alert]")].map((a) => a.textContent).join(" | ")',
    );
    expect(alert).toContain('2 changes saved offline were not sent and have been discarded.');
    await saveScreenshot(app, 'signin', 'forced-sign-out-unsent');
    expect(
      await app.exec(
        'main',
        'return localStorage.getItem(arguments[0])',
        `brevora.offlineQueue.${issued.org_id}`,
      ),
    ).toBeNull();
  });

  it('keeps a suspended workspace signed in with the notice', async () => {
    app = await start();
    await waitForText(app, 'Create an account');
    const issued = await seedSession(app);
    await reload(app, { pollSeconds: 1 });
    await waitForText(app, issued.org_name);
    await admin('/org', { state: 'SUSPENDED', orgId: issued.org_id });
    try {
      const notice = await waitFor(
        'the notice banner',
        () =>
          app!.exec<string | false>(
            'main',
            'return document.querySelector(".notice-banner")?.textContent ?? false',
          ),
        20_000,
        200,
      );
      expect(notice).toMatch(/suspended/i);
      expect(await bodyText(app)).toContain('Sign out');
      expect(await app.invoke('main', 'get_active_org')).toBe(issued.org_id);
    } finally {
      await admin('/org', { state: 'ACTIVE', orgId: issued.org_id });
    }
  });
});
