// Quick add in both windows and the tray status, end to end: the global hotkey from another X
// client, typing without a click, pasting from the clipboard, the service's AI parser, and the
// tray item as a StatusNotifierItem peer reads it.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { App } from './harness';
import { ROOT, sleep, waitFor } from './harness';
import {
  admin,
  api,
  click,
  clickByPart,
  mark,
  press,
  KEY,
  signIn,
  typeInto,
  useDeskPerTest,
  waitForText,
  xdotool,
  type Issued,
} from './signedIn';
import { SniProbe } from './trayPeers';
import { checkBothThemes, describeViolations, SCREENS } from './views';
import { captureWindow } from './xwd';

const SUITE = 'quick-add';

interface ApiTask {
  id: string;
  title: string;
  status: string;
  priority: string;
  dueDate: string | null;
  assignee?: { id: string } | null;
}

let app: App | undefined;
let other: ChildProcess | undefined;
let probe: SniProbe | undefined;

const desk = useDeskPerTest(async () => {
  probe?.stop();
  probe = undefined;
  other?.kill('SIGTERM');
  other = undefined;
  await app?.stop();
  app = undefined;
  await admin('/ai', { dailyLimit: 1000, resetUsage: true }).catch(() => {});
});

const plusDays = (n: number) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
const shortDate = (key: string) => {
  const [y, m, d] = key.split('-').map(Number);
  return new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' }).format(
    new Date(y!, m! - 1, d!),
  );
};

const myTasks = (issued: Issued) =>
  api<ApiTask[]>(issued.access_token, `/tasks/mine?limit=500&includeDoneSince=${plusDays(-14)}`);

const focused = (a: App) => xdotool(a, 'getwindowfocus').trim();

/** Another X client, focused, as when the user works in some other application. */
async function otherClient(a: App): Promise<string> {
  other = spawn('xmessage', ['-name', 'elsewhere', '-geometry', '300x80+1400+900', 'Elsewhere'], {
    env: a.env,
    stdio: 'ignore',
  });
  // Found and focused again at every try: a window found while still being mapped (or a
  // focus asked for then) can fail with BadMatch or BadWindow and leave the focus where it was.
  let xid = '';
  await waitFor('the other client to have the focus', () => {
    try {
      xid = xdotool(a, 'search', '--onlyvisible', '--name', '^elsewhere$').trim().split('\n')[0]!;
      if (!xid) return false;
      if (focused(a) === xid) return true;
      xdotool(a, 'windowfocus', xid);
    } catch {
      // not mapped yet, or gone between the search and the focus
    }
    return false;
  });
  return xid;
}

async function hotkey(a: App) {
  xdotool(a, 'key', 'ctrl+shift+space');
  await waitFor('quickadd to have the focus', () => focused(a) === a.xid('quickadd'));
}

const fieldValue = (a: App) =>
  a.exec<string>('quickadd', 'return document.querySelector(".qa-input")?.value ?? null');

const quickAddText = (a: App) => a.exec<string>('quickadd', 'return document.body.innerText');

async function signedInApp(settings: object = {}) {
  app = await desk().start();
  // The agents' away brief would switch to the Agents tab on the first load.
  const issued = await signIn(app, { lastAgentBriefSeenAt: Date.now(), ...settings });
  await waitForText(app, 'Northwind Studio');
  return issued;
}

describe('the quick-add window', () => {
  it(
    'the hotkey from another client, typing at once, Tab, Enter: the task in the service',
    { timeout: 180_000 },
    async () => {
      const issued = await signedInApp();
      await otherClient(app!);
      await hotkey(app!);
      await waitFor('the field', async () => (await fieldValue(app!)) !== null, 10_000);
      // Typed at once, without a click: the field holds the focus.
      xdotool(app!, 'type', '--delay', '20', 'Call the supplier tomorrow urgent');
      await waitFor(
        'the typed text',
        async () => (await fieldValue(app!)) === 'Call the supplier tomorrow urgent',
      );
      xdotool(app!, 'key', 'Tab');
      await waitFor('the preview', async () => (await quickAddText(app!)).includes('Will add:'));
      const preview = await app!.exec<string>(
        'quickadd',
        'return document.querySelector(".qa-preview").innerText',
      );
      expect(preview).toContain('Call the supplier');
      expect(preview).toContain(shortDate(plusDays(1)));
      expect(preview).toContain('Critical');
      const withPreview = await checkBothThemes(app!, SUITE, 'preview', 'quickadd');
      expect(describeViolations([...withPreview.light, ...withPreview.dark])).toBe('');

      xdotool(app!, 'key', 'Return');
      const created = await waitFor('the task in the service', async () =>
        (await myTasks(issued)).find((t) => t.title === 'Call the supplier'),
      );
      expect([created.dueDate?.slice(0, 10), created.priority]).toEqual([plusDays(1), 'CRITICAL']);
      await waitFor('quickadd to hide', () => !app!.isViewable('quickadd'));

      // The main window picks it up when it gains focus.
      xdotool(app!, 'windowfocus', app!.xid('main'));
      await waitForText(app!, 'Call the supplier');
    },
  );

  it(
    'pasting lines offers to add them: three become three tasks, sixty are cut to fifty',
    { timeout: 180_000 },
    async () => {
      const issued = await signedInApp();
      const before = (await myTasks(issued)).length;
      await hotkey(app!);
      await waitFor('the field', async () => (await fieldValue(app!)) !== null, 10_000);
      const empty = await checkBothThemes(app!, SUITE, 'empty', 'quickadd');
      expect(describeViolations([...empty.light, ...empty.dark])).toBe('');

      const paste = async (text: string) => {
        await app!.invoke('main', 'clipboard.write_text', { text });
        xdotool(app!, 'windowfocus', app!.xid('quickadd'));
        xdotool(app!, 'key', 'ctrl+v');
      };
      await paste('- Order toner\n- Book the van\n- Email the landlord');
      await waitFor('the offer', async () =>
        (await quickAddText(app!)).includes('Add 3 tasks from your paste?'),
      );
      await click(app!, 'Add 3', null, 'quickadd');
      await waitFor('three new tasks', async () => (await myTasks(issued)).length === before + 3);
      const titles = (await myTasks(issued)).map((t) => t.title);
      expect(titles).toEqual(
        expect.arrayContaining(['Order toner', 'Book the van', 'Email the landlord']),
      );

      await hotkey(app!);
      await paste(Array.from({ length: 60 }, (_, i) => `${i + 1}. Line ${i + 1}`).join('\n'));
      await waitFor('the capped offer', async () =>
        (await quickAddText(app!)).includes('Add 50 tasks from your paste?'),
      );
      expect(await fieldValue(app!)).toBe('');
    },
  );

  it(
    'clicking another window hides it and keeps the text; signed out it creates nothing',
    { timeout: 180_000 },
    async () => {
      const issued = await signedInApp();
      const elsewhere = await otherClient(app!);
      await hotkey(app!);
      await waitFor('the field', async () => (await fieldValue(app!)) !== null, 10_000);
      xdotool(app!, 'type', '--delay', '20', 'Half a thought');
      await waitFor('the text', async () => (await fieldValue(app!)) === 'Half a thought');
      xdotool(app!, 'mousemove', '--window', elsewhere, '20', '20', 'click', '1');
      xdotool(app!, 'windowfocus', elsewhere);
      await waitFor('quickadd to hide', () => !app!.isViewable('quickadd'));
      await hotkey(app!);
      expect(await fieldValue(app!)).toBe('Half a thought');

      // Signed out: the sentence, and no field to add with.
      await clickByPart(app!, '.sidebar-entry', '.sidebar-label', 'Sign out');
      await waitForText(app!, 'Your tasks and your agents, always a click away.');
      await otherClient(app!);
      await hotkey(app!);
      await waitFor('the sign-in sentence', async () =>
        (await quickAddText(app!)).includes(
          'Sign in to Brevora Tasks first, then this quick-add works.',
        ),
      );
      expect(await fieldValue(app!)).toBe(null);
      const count = (await myTasks(issued)).length;
      xdotool(app!, 'type', '--delay', '20', 'Not signed in');
      xdotool(app!, 'key', 'Return');
      await sleep(1_000);
      expect((await myTasks(issued)).length).toBe(count);
      const signedOut = await checkBothThemes(app!, SUITE, 'signed-out', 'quickadd');
      expect(describeViolations([...signedOut.light, ...signedOut.dark])).toBe('');
    },
  );

  it(
    'shows an error next to the field when the service refuses the task',
    { timeout: 180_000 },
    async () => {
      await signedInApp();
      await admin('/faults', { path: '/api/tasks', method: 'POST', status: 500, count: 5 });
      await hotkey(app!);
      await waitFor('the field', async () => (await fieldValue(app!)) !== null, 10_000);
      xdotool(app!, 'type', '--delay', '20', 'Doomed task');
      xdotool(app!, 'key', 'Return');
      await waitFor('the error', () => mark(app!, '.qa-error', null, null, 'quickadd'));
      // The service's own text for a server fault is not for the user.
      expect(
        await app!.exec<string>(
          'quickadd',
          `return document.querySelector('.qa-error').textContent`,
        ),
      ).toBe('Something went wrong on the server. Please try again in a moment.');
      expect(await fieldValue(app!)).toBe('Doomed task');
      const withError = await checkBothThemes(app!, SUITE, 'error', 'quickadd');
      expect(describeViolations([...withError.light, ...withError.dark])).toBe('');
      await admin('/faults', {}, 'DELETE');
    },
  );
});

describe('the quick-add window: choosing a project', () => {
  interface ApiProject {
    id: string;
    name: string;
    status: string;
  }

  it(
    'the shared chooser floats over the small window: open projects, recent first, searchable',
    { timeout: 180_000 },
    async () => {
      const owner = await admin<Issued>('/tokens');
      const projects = (await api<{ data: ApiProject[] }>(owner.access_token, '/projects')).data;
      const named = (name: string) => projects.find((p) => p.name === name)!;
      const [website, teamOps, brand, spring] = [
        'Website relaunch',
        'Team operations',
        'Brand refresh',
        'Spring campaign',
      ].map(named);
      const issued = await signedInApp({
        defaultProjectId: website!.id,
        defaultProjectName: website!.name,
        recentProjectIds: [teamOps!.id, brand!.id],
      });
      await hotkey(app!);
      await waitFor('the field', async () => (await fieldValue(app!)) !== null, 10_000);
      await click(app!, `Project: ${website!.name}`, null, 'quickadd');
      await waitFor('the list', () => mark(app!, '.chooser-panel', null, null, 'quickadd'));

      const shown = await app!.exec<{
        inside: boolean;
        entries: string[];
        searchFocused: boolean;
      }>(
        'quickadd',
        `const panel = document.querySelector('.chooser-panel');
         const r = panel.getBoundingClientRect();
         return {
           inside: r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth,
           entries: [...panel.querySelectorAll('.chooser-heading, [role="option"]')].map(
             (e) => e.textContent.trim()),
           searchFocused: document.activeElement === panel.querySelector('.chooser-search'),
         };`,
      );
      expect(shown.inside).toBe(true);
      expect(shown.searchFocused).toBe(true);
      // The closed recent project is not offered; the other recent one leads.
      expect(shown.entries.slice(0, 3)).toEqual(['Recent', teamOps!.name, 'All projects']);
      expect(shown.entries).not.toContain(brand!.name);
      expect(shown.entries).not.toContain('Partner portal');
      const open = await checkBothThemes(app!, SUITE, 'chooser-open', 'quickadd');
      expect(describeViolations([...open.light, ...open.dark])).toBe('');

      xdotool(app!, 'type', '--delay', '20', 'spring');
      xdotool(app!, 'key', 'Return');
      await waitFor('the pick', () =>
        mark(app!, '.chooser-button', `Project: ${spring!.name}`, null, 'quickadd'),
      );
      expect(app!.isViewable('quickadd')).toBe(true);
      await click(app!, 'Add a task', null, 'quickadd', 'input');
      xdotool(app!, 'type', '--delay', '20', 'Order the banners');
      xdotool(app!, 'key', 'Return');
      const created = await waitFor('the task in the service', async () =>
        (await myTasks(issued)).find((t) => t.title === 'Order the banners'),
      );
      expect((created as ApiTask & { project?: { id: string } }).project?.id).toBe(spring!.id);
    },
  );
});

/** Quick add shown, not hidden again, and holding the focus a second after it was called. */
async function staysShownAndFocused(a: App) {
  await waitFor('quickadd to show', () => a.isViewable('quickadd'), 5_000, 20);
  await sleep(1_000);
  expect(a.isViewable('quickadd')).toBe(true);
  expect(focused(a)).toBe(a.xid('quickadd'));
}

/** Types into quick add as the user would and checks that every key arrived. */
async function typesIntoQuickAdd(a: App, text: string) {
  await waitFor('the field', async () => (await fieldValue(a)) !== null, 10_000);
  xdotool(a, 'type', '--delay', '20', text);
  await waitFor(`the field to read ${text}`, async () => (await fieldValue(a)) === text, 5_000);
}

/** Captures a window from the display itself; the PNG goes to the suite's screens. */
function captureFromDisplay(a: App, label: 'main' | 'quickadd', name: string) {
  const path = join(SCREENS, SUITE, `${name}.png`);
  mkdirSync(dirname(path), { recursive: true });
  const shot = captureWindow(a.xid(label), a.env, { frame: false });
  writeFileSync(path, shot.png);
  return shot;
}

describe('calling quick add from anywhere', () => {
  it.each([
    ['the hotkey', 'the main window'],
    ['the hotkey', 'another application'],
    ['the tray', 'the main window'],
    ['the tray', 'another application'],
  ] as const)(
    '%s with %s focused: shown and focused a second later, every key typed arrives, also after Escape',
    { timeout: 180_000 },
    async (how, from) => {
      await signedInApp();
      let elsewhere = '';
      const focusFrom = async () => {
        if (from === 'the main window') {
          // A click into the main window, away from where quick add shows.
          xdotool(app!, 'mousemove', '--window', app!.xid('main'), '100', '300', 'click', '1');
          await waitFor('main to have the focus', () => focused(app!) === app!.xid('main'));
        } else if (elsewhere) {
          await waitFor('the other client to have the focus', () => {
            if (focused(app!) === elsewhere) return true;
            xdotool(app!, 'windowfocus', elsewhere);
            return false;
          });
        } else {
          elsewhere = await otherClient(app!);
        }
      };
      const call = async () => {
        if (how === 'the hotkey') {
          // Held as a person holds it: quick add comes up while the keys are still down.
          xdotool(app!, 'keydown', 'ctrl+shift+space');
          await sleep(150);
          xdotool(app!, 'keyup', 'space');
          xdotool(app!, 'keyup', 'shift+ctrl');
        } else {
          probe ??= await SniProbe.start(app!);
          await probe.click('Quick add task');
        }
      };

      await focusFrom();
      await call();
      await staysShownAndFocused(app!);
      await typesIntoQuickAdd(app!, 'Typed at once');
      if (how === 'the hotkey' && from === 'the main window') {
        // From the display itself, under a window manager without a compositor: the page on
        // an opaque ground, never a black or empty box.
        const shot = captureFromDisplay(app!, 'quickadd', 'display-over-main');
        expect(shot.width).toBeGreaterThan(300);
        expect(shot.black).toBeLessThan(0.05);
        expect(shot.colours).toBeGreaterThan(20);
      }

      // Escape hides it; the next showing takes every key, the first one too.
      xdotool(app!, 'key', 'Escape');
      await waitFor('quickadd to hide', () => !app!.isViewable('quickadd'));
      await focusFrom();
      await call();
      await staysShownAndFocused(app!);
      // Lower case: a lost first key is a lost letter, not a Shift.
      await typesIntoQuickAdd(app!, 'buy milk');
    },
  );
});

describe('quick add drawn on the display', () => {
  it(
    'a compositor that goes away leaves quick add on an opaque ground, not a black box',
    { timeout: 180_000 },
    async () => {
      // Started while the screen composes (quick add asks for a see-through ground then), the
      // compositor then exits, as it does when the user turns it off or it crashes.
      const cm = spawn('python3', [join(ROOT, 'e2e/tools/fake_cm.py')], {
        stdio: ['pipe', 'pipe', 'inherit'],
      });
      other = cm;
      let said = '';
      cm.stdout!.on('data', (chunk) => (said += chunk));
      await waitFor('the compositing manager', () => said.includes('ready'));
      await signedInApp();
      cm.stdin!.end();
      await waitFor('the compositing manager to go', () => cm.exitCode !== null);
      await sleep(500);

      xdotool(app!, 'key', 'ctrl+shift+space');
      await staysShownAndFocused(app!);
      await waitFor('the field', async () => (await fieldValue(app!)) !== null, 10_000);
      const shot = captureFromDisplay(app!, 'quickadd', 'display-compositor-gone');
      expect(shot.black).toBeLessThan(0.05);
      expect(shot.colours).toBeGreaterThan(20);
      // Outside the page's rounded card: the ground itself.
      expect(shot.corners).not.toContainEqual([0, 0, 0]);
    },
  );
});

describe('quick add in the main window', () => {
  it(
    '✨ asks the service; with the allowance spent it falls back with the notice',
    { timeout: 180_000 },
    async () => {
      await signedInApp();
      await typeInto(app!, 'input[aria-label="Add a task"]', 'Prepare the board deck by friday');
      await click(app!, 'Parse with AI');
      await waitFor('the preview', () => mark(app!, '.qa-preview', null));

      await admin('/ai', { dailyLimit: 0, resetUsage: true });
      await press(app!, [KEY.escape]);
      await typeInto(app!, 'input[aria-label="Add a task"]', 'Renew the domain next week');
      await click(app!, 'Parse with AI');
      await waitForText(app!, "You're out of AI tokens. Showing basic parse.");
      expect(
        await app!.exec<string>('main', 'return document.querySelector(".qa-preview").innerText'),
      ).toContain('Renew the domain');
    },
  );

  it(
    'words typed while ✨ waits stay: the late answer is dropped and Enter adds the field as typed',
    { timeout: 180_000 },
    async () => {
      const issued = await signedInApp();
      const field = 'input[aria-label="Add a task"]';
      await admin('/faults', { method: 'POST', path: '/api/tasks/parse-nl', delayMs: 3_000 });
      await typeInto(app!, field, 'Call the printer tomorrow');
      await click(app!, 'Parse with AI');
      await typeInto(app!, field, ' about the invoices');
      await waitFor(
        'the AI parse to end',
        async () => (await app!.exec<string>('main', PARSE_BUTTON_TEXT)) === '✨',
        15_000,
      );
      expect(await mark(app!, '.qa-preview', null)).toBe(false);
      await typeInto(app!, field, KEY.enter);
      const created = await waitFor('the task in the service', async () =>
        (await myTasks(issued)).find(
          (t) => t.title === 'Call the printer tomorrow about the invoices',
        ),
      );
      expect(created.dueDate).toBeNull();
    },
  );
});

const PARSE_BUTTON_TEXT = `return document.querySelector('button[aria-label="Parse with AI"]').textContent`;

describe('the tray', () => {
  it(
    'title and tooltip follow the tasks and the agents; nothing sent without a change; sign-out sends the zero status',
    { timeout: 240_000 },
    async () => {
      // The agents start out working; one becomes blocked later.
      const owner = await admin<Issued>('/tokens');
      const delegated = await api<{ id: string; status: string }[]>(
        owner.access_token,
        '/tasks/delegated-to-agents',
      );
      const blocked = delegated.filter((t) => t.status === 'BLOCKED');
      expect(blocked.length).toBeGreaterThan(0);
      for (const t of blocked) {
        await api(owner.access_token, `/tasks/${t.id}`, {
          method: 'PUT',
          body: { status: 'IN_PROGRESS' },
        });
      }

      const issued = await signedInApp({ pollSeconds: 2 });
      probe = await SniProbe.start(app!);
      const read = async () => {
        const item = await probe!.item();
        return [item.XAyatanaLabel, item.ToolTip.title] as const;
      };
      const counts = async () => {
        const open = (await myTasks(issued)).filter((t) => t.status !== 'DONE');
        const overdue = open.filter((t) => t.dueDate && t.dueDate.slice(0, 10) < plusDays(0));
        return { open: open.length, overdue };
      };
      const first = await counts();
      expect(first.overdue.length).toBeGreaterThan(0);
      const expectStatus = async (title: string, tooltip: string) => {
        await waitFor(`the tray to read ${title} / ${tooltip}`, async () => {
          const [t, tip] = await read();
          return t === title && tip === tooltip;
        });
      };
      await expectStatus(
        String(first.overdue.length),
        `Brevora Tasks · ${first.open} open (${first.overdue.length} overdue) · agents working`,
      );

      // Nothing is sent while nothing changes: polls come and go, the selection moves.
      await app!.exec(
        'main',
        `window.__trayCalls = 0;
         const original = window.fetch;
         window.fetch = (input, init) => {
           if (String(input).endsWith('/update_tray')) window.__trayCalls += 1;
           return original(input, init);
         };
         return null;`,
      );
      await press(app!, ['j', 'j', 'k']);
      await sleep(7_000);
      expect(await app!.exec<number>('main', 'return window.__trayCalls')).toBe(0);

      // Completing an overdue task changes both counts.
      await click(app!, 'Mark done', `.task-row[data-task-id="${first.overdue[0]!.id}"]`);
      await expectStatus(
        String(first.overdue.length - 1),
        `Brevora Tasks · ${first.open - 1} open (${first.overdue.length - 1} overdue) · agents working`,
      );
      expect(await app!.exec<number>('main', 'return window.__trayCalls')).toBe(1);

      // An agent becomes blocked: "!" and the suffix.
      await api(owner.access_token, `/tasks/${blocked[0]!.id}`, {
        method: 'PUT',
        body: { status: 'BLOCKED' },
      });
      await expectStatus(
        '!',
        `Brevora Tasks · ${first.open - 1} open (${first.overdue.length - 1} overdue) · an agent needs you`,
      );
      expect(await app!.exec<number>('main', 'return window.__trayCalls')).toBe(2);

      await clickByPart(app!, '.sidebar-entry', '.sidebar-label', 'Sign out');
      await expectStatus('', 'Brevora Tasks · all caught up');
    },
  );
});
