// The command palette, the shortcuts help, the focus brief, the settings view, the feedback form
// and the crash screen on the real executable, signed in against the local service, one app for
// the whole file; axe-core in both themes with a screenshot of each view.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, waitFor, type App } from './harness';
import {
  admin,
  api,
  bodyText,
  chord,
  click,
  clickMarked,
  Desk,
  KEY,
  mark,
  press,
  readClipboard,
  signIn,
  startService,
  storedSettings,
  typeInto,
  waitForNoText,
  waitForText,
  type DevService,
  type Issued,
} from './signedIn';
import { checkBothThemes, describeViolations } from './views';

const SUITE = 'palette-settings';
const PALETTE = '[role=dialog][aria-label="Command palette"]';
const HELP = '[role=dialog][aria-label="Keyboard shortcuts"]';
const LOCKED_HINT =
  "Turned off in your desktop's startup applications settings. Turn it back on there.";

let svc: DevService;
let desk: Desk;
let app: App;
let issued: Issued;

beforeAll(async () => {
  svc = await startService();
  await admin('/reset');
  desk = new Desk();
  await desk.open();
  app = await desk.start();
  await waitForText(app, 'Create an account');
  await app.setWindowSize('main', 1200, 800);
  // Nothing new from the agents, so the window stays on the task list.
  issued = await signIn(app, { lastAgentBriefSeenAt: Date.now() });
  await taskList();
}, 400_000);

afterAll(async () => {
  await app?.stop();
  await desk?.close();
  await svc?.close();
});

const taskList = () =>
  waitFor(
    'the task list',
    () => app.exec<boolean>('main', 'return !!document.querySelector(".row-title")'),
    30_000,
    200,
  );

const present = (selector: string) =>
  app.exec<boolean>('main', 'return !!document.querySelector(arguments[0])', selector);

/** axe over `include` (the whole window when not given) in both themes, with screenshots. */
async function expectAccessible(name: string, include?: string) {
  const found = await checkBothThemes(
    app,
    SUITE,
    name,
    'main',
    include ? { include: [include] } : undefined,
  );
  expect(describeViolations([...found.light, ...found.dark])).toBe('');
}

/** Chooses the option shown as `text` in the select named `label`, by clicking it. */
async function choose(label: string, text: string) {
  await waitFor(`"${text}" in ${label}`, () =>
    mark(app, `select[aria-label="${label}"] option`, text),
  );
  await clickMarked(app);
}

/** The switch labelled `label`: whether it is on, and whether it can be pressed. */
const switchState = (label: string) =>
  app.exec<{ checked: string; disabled: boolean } | null>(
    'main',
    `const s = [...document.querySelectorAll('[role=switch]')].find(
       (x) => document.getElementById(x.getAttribute('aria-labelledby'))?.textContent === arguments[0]);
     return s ? { checked: s.getAttribute('aria-checked'), disabled: s.disabled } : null;`,
    label,
  );

async function pressSwitch(label: string) {
  await waitFor(`the switch "${label}"`, () =>
    app.exec<boolean>(
      'main',
      `document.querySelectorAll('[data-e2e]').forEach((e) => e.removeAttribute('data-e2e'));
       const s = [...document.querySelectorAll('[role=switch]')].find(
         (x) => document.getElementById(x.getAttribute('aria-labelledby'))?.textContent === arguments[0]);
       if (!s) return false;
       s.setAttribute('data-e2e', '1');
       s.scrollIntoView({ block: 'center' });
       return true;`,
      label,
    ),
  );
  await clickMarked(app);
}

async function openSettings() {
  await click(app, 'Settings', '.sidebar-bottom');
  await waitForText(app, 'Launch at startup');
}

async function closeSettings() {
  await click(app, '‹ Back', '.settings-view');
  await taskList();
}

/** Clicks the first element matching `selector` (inside `within`) showing `name`. */
async function clickShown(selector: string, name: string | null, within: string | null = null) {
  await waitFor(`"${name ?? selector}" to click`, () => mark(app, selector, name, within));
  await clickMarked(app);
}

describe('command palette and shortcuts help', () => {
  it(
    'opens with Ctrl+K, ranks "settings" first and runs it with Enter; not over an open task',
    { timeout: 180_000 },
    async () => {
      await chord(app, KEY.control, 'k');
      await waitFor('the palette', () => present(PALETTE));
      await waitFor('the search box to take the focus', () =>
        app.exec<boolean>(
          'main',
          'return document.activeElement?.getAttribute("aria-label") === "Command palette search"',
        ),
      );
      await expectAccessible('palette', PALETTE);

      await typeInto(app, '[aria-label="Command palette search"]', 'settings');
      await waitFor('"Open Settings" first', async () => {
        const first = await app.exec<string | null>(
          'main',
          `return document.querySelector('[role=listbox][aria-label=Commands] [role=option][aria-selected=true] .palette-label')?.textContent ?? null`,
        );
        return first === 'Open Settings';
      });
      await press(app, [KEY.enter]);
      await waitForText(app, 'Launch at startup');
      expect(await present(PALETTE)).toBe(false);
      await closeSettings();

      // A task open in the details pane: Ctrl+K does nothing.
      expect(await mark(app, '.row-title', null)).toBe(true);
      await clickMarked(app);
      await waitFor('the details pane', () => present('[aria-label="Details"]'));
      await app.exec('main', '(document.activeElement)?.blur(); return true;');
      await chord(app, KEY.control, 'k');
      await sleep(1_000);
      expect(await present(PALETTE)).toBe(false);

      // "?" opens the help with the Linux wording; Escape closes the help alone.
      await press(app, ['?']);
      await waitFor('the shortcuts help', () => present(HELP));
      const help = await app.exec<string>(
        'main',
        'return document.querySelector(arguments[0]).innerText',
        HELP,
      );
      expect(help).toContain('Quick-add a task, even when the app is in the tray');
      expect(help).toMatch(/Ctrl\s*K\s*Command palette: jump to a task, project or view/);
      expect(help).not.toContain('Cmd');
      expect(help).not.toContain('Dictate');
      await expectAccessible('shortcuts-help', HELP);
      await press(app, [KEY.escape]);
      await waitFor('the help to close', async () => !(await present(HELP)));
      expect(await present('[aria-label="Details"]')).toBe(true);
      await click(app, 'Back', '[aria-label="Details"]');
      await waitFor(
        'the details pane to close',
        async () => !(await present('[aria-label="Details"]')),
      );
    },
  );
});

describe('focus brief', () => {
  it(
    'asks within the filtered project and shows what is left today at 3 or fewer',
    { timeout: 180_000 },
    async () => {
      // Two uses spent here, one by the app: 2 left of 5.
      await admin('/ai', { dailyLimit: 5, resetUsage: true });
      const today = await app.exec<string>(
        'main',
        `const d = new Date();
         return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');`,
      );
      const ask = (body: object) =>
        api<{ brief: string }>(issued.access_token, '/tasks/focus-brief', {
          method: 'POST',
          body: { today, ...body },
        });
      const scoped = (await ask({ projectId: 'prj_website' })).brief;
      const everywhere = (await ask({})).brief;
      expect(scoped).not.toBe(everywhere);

      await clickShown('.sidebar-project-name', 'Website relaunch', '.sidebar-project-list');
      const askButton = '.focus-brief-ask';
      await waitFor('the scoped button', () =>
        app.exec<boolean>(
          'main',
          'return document.querySelector(arguments[0])?.title.endsWith("In Website relaunch.") ?? false',
          askButton,
        ),
      );
      expect(
        await app.exec('main', 'return document.querySelector(arguments[0]).title', askButton),
      ).toBe(
        'Ask where to start, based on your overdue work and any agent waiting on you. In Website relaunch.',
      );
      await expectAccessible('focus-brief-idle', '.focus-brief-slot');

      await click(app, '✨ What should I focus on?', '.focus-brief-slot');
      const card = await waitFor(
        'the brief',
        () =>
          app.exec<string | false>(
            'main',
            `const c = document.querySelector('[aria-label="Focus brief"]');
             return c && c.querySelector('.focus-brief-footer') ? c.innerText : false;`,
          ),
        60_000,
        200,
      );
      expect(card).toContain('In Website relaunch');
      const words = (t: string) => t.replace(/\s+/g, ' ');
      expect(words(card)).toContain(words(scoped));
      expect(card).toContain('2 left today');
      await expectAccessible('focus-brief-card', '.focus-brief-slot');

      // Back to all projects for the rest of the file.
      await clickShown('.sidebar-project-name', 'Website relaunch', '.sidebar-project-list');
      await waitFor('the unfiltered list', () =>
        app.exec<boolean>(
          'main',
          'return document.querySelector(".focus-brief-ask")?.title.endsWith("Across all your work.") ?? false',
        ),
      );
    },
  );
});

describe('settings', () => {
  const autostart = () => join(desk.home, 'config', 'autostart', 'com.brevora.tasks.desktop');

  it('writes each control to the settings record at once', { timeout: 180_000 }, async () => {
    await openSettings();
    expect(
      await app.exec<string[]>(
        'main',
        'return [...document.querySelectorAll(".settings-section h2")].map((h) => h.textContent)',
      ),
    ).toEqual(['Quick add', 'Agents', 'Reminders', 'App', 'AI', 'About']);
    await expectAccessible('settings');

    // Each change is in the record before anything else happens.
    const expectStored = (want: Record<string, unknown>) =>
      waitFor(
        `the record to hold ${JSON.stringify(want)}`,
        async () => {
          const got = await storedSettings(app);
          return Object.entries(want).every(
            ([k, v]) => JSON.stringify(got[k]) === JSON.stringify(v),
          );
        },
        3_000,
        50,
      );
    const before = await storedSettings(app);

    await choose('Quiet hours start', '8:00 AM');
    await expectStored({ quietHoursStart: 8 });
    await choose('Quiet hours end', '8:00 AM');
    await expectStored({ quietHoursEnd: 8 });
    await waitForText(app, 'Matching times mean no quiet period.');

    await pressSwitch('Tell me when an agent is blocked');
    await expectStored({ agentAlertsEnabled: !(before.agentAlertsEnabled ?? true) });
    await pressSwitch('Tell me when an agent is blocked');
    await expectStored({ agentAlertsEnabled: before.agentAlertsEnabled ?? true });

    await pressSwitch('Daily reminder');
    await expectStored({ remindersEnabled: true });
    await choose('Remind at', '12:00 PM');
    await expectStored({ reminderHour: 12 });

    await choose('Refresh every', '2 minutes');
    await expectStored({ pollSeconds: 120 });

    await clickShown('.chooser-button', null, '.settings-view');
    await clickShown('[role=option] .chooser-name', 'Website relaunch');
    await expectStored({ defaultProjectId: 'prj_website', defaultProjectName: 'Website relaunch' });

    await click(app, 'Dark', '.settings-theme');
    await expectStored({ theme: 'dark' });
    expect(
      await app.exec('main', 'return document.documentElement.classList.contains("dark")'),
    ).toBe(true);
    await expectAccessible('settings-changed');
    await click(app, 'System', '.settings-theme');
    await expectStored({ theme: 'system' });
    await closeSettings();
  });

  it(
    'writes and removes the autostart entry, and shows one the desktop switched off as locked',
    { timeout: 180_000 },
    async () => {
      rmSync(autostart(), { force: true });
      await openSettings();
      expect(await switchState('Launch at startup')).toEqual({ checked: 'false', disabled: false });

      await pressSwitch('Launch at startup');
      await waitFor('the autostart entry', () => existsSync(autostart()));
      expect(readFileSync(autostart(), 'utf8')).toMatch(/^Exec=.*brevora-tasks.* --minimized$/m);
      await waitFor(
        'the switch on',
        async () => (await switchState('Launch at startup'))?.checked === 'true',
      );
      await waitFor(
        'the stored flag',
        async () => (await storedSettings(app)).launchAtStartup === true,
      );

      await pressSwitch('Launch at startup');
      await waitFor('the entry to go', () => !existsSync(autostart()));
      await waitFor(
        'the switch off',
        async () => (await switchState('Launch at startup'))?.checked === 'false',
      );
      await closeSettings();

      // Switched off in the desktop's own settings, either way a desktop writes it.
      for (const [name, line] of [
        ['hidden', 'Hidden=true'],
        ['gnome-disabled', 'X-GNOME-Autostart-enabled=false'],
      ] as const) {
        mkdirSync(join(desk.home, 'config', 'autostart'), { recursive: true });
        writeFileSync(
          autostart(),
          `[Desktop Entry]\nType=Application\nName=Brevora Tasks\nExec=/opt/brevora-tasks --minimized\n${line}\n`,
        );
        await openSettings();
        await waitFor(
          `the locked switch (${name})`,
          async () => (await switchState('Launch at startup'))?.disabled === true,
        );
        expect(await switchState('Launch at startup')).toEqual({
          checked: 'false',
          disabled: true,
        });
        expect(await bodyText(app)).toContain(LOCKED_HINT);
        if (name === 'hidden') await expectAccessible('settings-locked');
        await closeSettings();
      }
      rmSync(autostart(), { force: true });
    },
  );
});

describe('feedback', () => {
  it(
    'refuses a blank title and sends nothing, then sends with the version and platform',
    { timeout: 180_000 },
    async () => {
      const received = () => admin<Record<string, string>[]>('/feedback', undefined, 'GET');
      const before = (await received()).length;
      await openSettings();
      expect(await mark(app, '.settings-link-row', null, '.settings-view')).toBe(true);
      await clickMarked(app);
      await waitForText(app, 'What kind of feedback?');
      await expectAccessible('feedback');

      await typeInto(app, 'input[aria-label="Feedback title"]', '   ');
      await click(app, 'Send feedback', '.feedback-actions');
      await waitForText(app, 'Give it a short title.');
      await expectAccessible('feedback-invalid');
      await sleep(1_000);
      expect(await received()).toHaveLength(before);

      await typeInto(app, 'input[aria-label="Feedback title"]', 'Sync stalls after sleep');
      await typeInto(
        app,
        'textarea[aria-label="Feedback details"]',
        'The list stops refreshing after the laptop wakes.',
      );
      await click(app, 'Send feedback', '.feedback-actions');
      await waitForText(app, 'Thanks, that reached us.');
      await expectAccessible('feedback-sent');
      const [sent] = await received();
      expect(sent).toMatchObject({
        type: 'BUG',
        title: 'Sync stalls after sleep',
        description: 'The list stops refreshing after the laptop wakes.',
        page: 'desktop:settings',
        app: 'desktop',
        appVersion: await app.invoke<string>('main', 'app.version'),
      });
      expect(sent!.platform).toBe(await app.exec<string>('main', 'return navigator.userAgent'));
      expect(sent!.platform).toMatch(/Linux/);
      await click(app, 'Done', '.feedback-view');
      await waitForNoText(app, 'Thanks, that reached us.');
    },
  );
});

describe('crash screen', () => {
  it(
    'shows on a render error and copies the error log to the X clipboard',
    { timeout: 180_000 },
    async () => {
      await app.exec(
        'main',
        `window.dispatchEvent(new CustomEvent('brevora:test-render-error', { detail: 'Row failed to draw' }));
         return true;`,
      );
      await waitForText(app, 'Brevora Tasks hit an error');
      expect(await bodyText(app)).toContain(
        'If reloading does not help, quit from the tray icon and open the app again.',
      );
      await expectAccessible('crash-screen');
      await click(app, 'Copy details', '.crash-actions');
      await waitFor('"Copied"', () => mark(app, '.crash-actions button', 'Copied'));
      const copied = readClipboard(app);
      expect(copied).toMatch(
        /^\[\d{4}-\d\d-\d\dT[\d:.]+Z\] \(render\) Error: Row failed to draw\n/,
      );

      await click(app, 'Reload', '.crash-actions');
      await taskList();
    },
  );
});
