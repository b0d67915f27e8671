// Quick-add hotkey until the field takes keys: the Control+Shift+Space press and a stream of
// typed characters right behind it (XTest, every 5 ms), until the first character is in the
// field and painted (system clock on both sides, 1 ms steps). Signed in against the local service, so the window shows its field.
// Between presses the field is emptied and the window hidden with Escape.
//
// usage: npx tsx bench/quickAddKeys.ts [presses]   (needs DISPLAY; scripts/bench.sh provides one)
// The service listens on BREVORA_E2E_SERVICE_PORT (default 3001).
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { ROOT, sleep, waitFor } from '../e2e/harness.ts';
import { Desk, signIn, startService, waitForText } from '../e2e/desk.ts';
import { stats } from './figures.ts';

const presses = Number(process.argv[2] ?? 20);

async function main() {
  const svc = await startService(30_000);
  const desk = new Desk();
  await desk.open();
  const app = await desk.start();
  try {
    await signIn(app, { lastAgentBriefSeenAt: Date.now() });
    await waitForText(app, 'Northwind Studio');
    // The first character's arrival, on the system clock, once its frame is drawn.
    await app.exec(
      'quickadd',
      `window.__firstKeyAt = null;
       document.addEventListener('input', (e) => {
         if (window.__firstKeyAt !== null || !e.target.classList.contains('qa-input')) return;
         window.__firstKeyAt = 0;
         requestAnimationFrame(() => requestAnimationFrame(() => {
           window.__firstKeyAt = Date.now();
         }));
       }, true);
       return null;`,
    );
    const xdotool = (...args: string[]) => execFileSync('xdotool', args, { env: app.env });
    // One process presses and types for every run, so no program start is measured.
    const keys = spawn('python3', [join(ROOT, 'e2e/tools/hotkey_type.py')], {
      env: app.env,
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const answers = createInterface({ input: keys.stdout! })[Symbol.asyncIterator]();

    const typed: number[] = [];
    try {
      for (let i = 0; i < presses; i++) {
        await app.exec('quickadd', 'window.__firstKeyAt = null; return null');
        keys.stdin!.write('press 200\n');
        const answer = JSON.parse((await answers.next()).value as string) as {
          pressedAt?: number;
          error?: string;
        };
        if (answer.pressedAt === undefined) throw new Error(answer.error ?? 'no press time');
        const at = await waitFor(
          'the first typed character',
          // False while waiting: waitFor takes anything else, null too, as the answer.
          () => app.exec<number | false>('quickadd', 'return window.__firstKeyAt || false'),
          20_000,
          20,
        );
        typed.push(at - answer.pressedAt);
        xdotool('key', 'ctrl+a', 'BackSpace', 'Escape');
        await waitFor('quick add to hide', () => !app.isViewable('quickadd'), 10_000, 20);
        await sleep(200);
      }
    } finally {
      keys.stdin!.end();
    }
    console.log(
      `quick-add hotkey to the field taking keys, ${presses} presses (ms from the press)`,
    );
    console.log(stats('first character painted', typed));
  } finally {
    await app.stop();
    await desk.close();
    await svc.close();
  }
}

main().catch((e: unknown) => {
  console.error(e);
  process.exitCode = 1;
});
