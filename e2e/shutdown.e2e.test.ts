import { afterEach, describe, expect, it } from 'vitest';
import { App } from './harness';
import { SniProbe } from './trayPeers';

let apps: App[] = [];
afterEach(async () => {
  // The restarted copy first: it shares the first one's home and bus.
  for (const a of apps.reverse()) await a.stop();
  apps = [];
});

// Each kind of ending the app accepts, run right after the page's last write.
const endings: [string, (app: App) => Promise<void>][] = [
  ['the tray\'s "Quit"', async (app) => (await SniProbe.start(app)).click('Quit')],
  ['SIGTERM', async (app) => void process.kill(app.pid(), 'SIGTERM')],
  ['SIGINT', async (app) => void process.kill(app.pid(), 'SIGINT')],
];

describe('ending the app', () => {
  it.each(endings)(
    'after %s, what the page wrote 300, 100 and 0 ms before is there at the next start',
    async (_name, end) => {
      const first = await App.start();
      apps.push(first);
      // The tray host answers before the writes, so the ending itself is quick.
      await SniProbe.start(first);
      const pid = first.pid();
      const stamp = String(Date.now());
      await first.execAsync(
        'main',
        `const wait = (ms) => new Promise((r) => setTimeout(r, ms));
         localStorage.setItem('e2e.300', args[0]);
         await wait(200);
         localStorage.setItem('e2e.100', args[0]);
         await wait(100);
         localStorage.setItem('e2e.0', args[0]);
         return null;`,
        stamp,
      );
      await end(first);
      await App.waitForProcessEnd(pid, 15_000);

      const again = await App.start({ shareWith: first });
      apps.push(again);
      const kept = await again.exec<Record<string, string | null>>(
        'main',
        `return Object.fromEntries(['e2e.300', 'e2e.100', 'e2e.0'].map((k) => [k, localStorage.getItem(k)]))`,
      );
      expect(kept).toEqual({ 'e2e.300': stamp, 'e2e.100': stamp, 'e2e.0': stamp });
    },
  );
});
