#!/usr/bin/env node
// A browser for the app's opener in end-to-end runs (BREVORA_OPENER): opens the URL (its last
// argument) in Debian's headless Chromium, presses "Allow" on the consent page and waits until
// the browser has been sent back to the app's loopback listener.
//   BREVORA_E2E_CONSENT=allow (default) | deny | none  (none: open the page and stay there)
//   BREVORA_E2E_BROWSER_LOG=<file>                    (what happened, for the test to read;
//                                                      browser ids go to <file>.pids)
import { appendFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const url = process.argv.at(-1);
const decision = process.env.BREVORA_E2E_CONSENT ?? 'allow';
const logFile = process.env.BREVORA_E2E_BROWSER_LOG;
const note = (line, file = logFile) => {
  try {
    if (file) appendFileSync(file, `${line}\n`);
  } catch {
    // The test that reads the log has gone.
  }
};

// Detach from the app at once: the opener only starts the browser.
if (process.env.BREVORA_E2E_CONSENT_CHILD !== '1') {
  const { spawn } = await import('node:child_process');
  const child = spawn(process.execPath, [process.argv[1], url], {
    env: { ...process.env, BREVORA_E2E_CONSENT_CHILD: '1' },
    stdio: 'ignore',
    detached: true,
  });
  child.unref();
  process.exit(0);
}

// The test ends a browser it no longer needs by this id.
if (logFile) note(String(process.pid), `${logFile}.pids`);

const profile = mkdtempSync(join(tmpdir(), 'brevora-chromium-'));
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url, { waitUntil: 'load', timeout: 30_000 });
  note(`opened ${new URL(page.url()).pathname}`);
  if (decision === 'none') {
    await page.waitForTimeout(20_000);
  } else {
    const back = page.waitForURL((u) => u.hostname === '127.0.0.1', { timeout: 30_000 });
    await page.click(decision === 'deny' ? '#deny' : '#allow');
    await back;
    await page.waitForLoadState('load');
    note(`returned ${(await page.textContent('body'))?.replace(/\s+/g, ' ').trim().slice(0, 200)}`);
  }
} catch (err) {
  note(`failed ${err instanceof Error ? err.message : String(err)}`);
} finally {
  await context?.close().catch(() => {});
  rmSync(profile, { recursive: true, force: true });
}
