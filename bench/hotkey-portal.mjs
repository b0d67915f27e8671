// Quick-add shortcut latency in a Wayland session: from the desktop portal's Activated signal
// (sent by the stand-in portal on the app's bus) until the quick-add window is shown, and until
// it holds the focus, as its page sees them (no X server watches a Wayland window). Both clocks
// are the machine's wall clock. Between activations the page hides the window again.
//
// usage: npx tsx bench/hotkey-portal.mjs [activations]   (needs DISPLAY for the compositor;
// scripts/bench.sh provides one)
import { App, waitFor } from '../e2e/harness.ts';
import { PortalPeer } from '../e2e/trayPeers.ts';
import { startCompositor } from '../e2e/wayland.ts';

const activations = Number(process.argv[2] ?? 20);
const compositor = await startCompositor();
let portal;
let app;
try {
  app = await App.start({
    env: compositor.env,
    beforeLaunch: async (env) => {
      portal = await PortalPeer.launch(env);
    },
  });
  await portal.binding();
  const status = await app.invoke('main', 'hotkey_status');
  if (status !== null) throw new Error(`the shortcut is not bound: ${app.stderr()}`);
  await app.exec(
    'quickadd',
    `const now = () => performance.timeOrigin + performance.now();
     window.__bench = {};
     document.addEventListener('visibilitychange', () => {
       if (document.visibilityState !== 'visible') return;
       window.__bench.shown ??= now();
       // A window that is focused as it shows may not report a focus event of its own.
       if (document.hasFocus()) window.__bench.focused ??= now();
     });
     addEventListener('focus', () => { window.__bench.focused ??= now(); });
     return null;`,
  );
  const shownAt = () => app.exec('quickadd', 'return window.__bench');
  const shown = [];
  const focused = [];
  for (let i = 0; i < activations; i++) {
    await app.exec('quickadd', 'window.__bench = {}; return null;');
    const sent = await portal.activate();
    const seen = await waitFor(
      'the quick-add window to show and take the focus',
      async () => {
        const b = await shownAt();
        return b.shown !== undefined && b.focused !== undefined && b;
      },
      15_000,
      20,
    );
    shown.push(seen.shown - sent);
    focused.push(Math.max(seen.focused, seen.shown) - sent);
    await app.invoke('quickadd', 'hide_quick_add');
    await waitFor(
      'the quick-add window to hide',
      async () => (await app.exec('quickadd', 'return document.visibilityState')) === 'hidden',
      10_000,
      20,
    );
  }
  const sorted = (xs) => [...xs].sort((a, b) => a - b);
  const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
  const ms = (x) => x.toFixed(1).padStart(6);
  console.log(`quick-add shortcut on Wayland, ${activations} activations (ms from Activated)`);
  for (const [name, xs] of [
    ['shown', shown],
    ['shown and focused', focused],
  ]) {
    console.log(
      `${name.padEnd(20)} median ${ms(pct(xs, 50))}   p90 ${ms(pct(xs, 90))}   min ${ms(sorted(xs)[0])}   max ${ms(sorted(xs).at(-1))}`,
    );
  }
} finally {
  portal?.stop();
  await app?.stop();
  await compositor.stop();
}
