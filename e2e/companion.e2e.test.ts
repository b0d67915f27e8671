// Agent cockpit, inbox, desktop notifications, the daily reminder and the weekly recap on the real
// app: a notification server on the app's private bus records what the app shows, and the page's
// test clock stands in for the hour and the weekday.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { sleep, waitFor, type App } from './harness';
import { NotifyPeer } from './notifyPeer';
import {
  admin,
  api,
  bodyText,
  clickButton,
  reload,
  seedSession,
  SERVICE,
  waitForText,
  type Issued,
} from './companionSession';
import { storedSettings, useDeskPerTest } from './signedIn';
import { checkBothThemes, describeViolations } from './views';

const CLOCK_KEY = 'brevora.testClockOffset';
const SETTINGS_KEY = 'brevora.settings';
const ALERT = 'An agent needs you';
const SUITE = 'companion';

interface ServiceTask {
  id: string;
  title: string;
  status: string;
  completedAt: string | null;
  assignee?: { name: string } | null;
}

let peer: NotifyPeer;
let app: App | undefined;

// The service may be held for long by another run on the same port.
const desk = useDeskPerTest(
  async () => {
    await app?.stop();
    app = undefined;
    await peer?.stop();
    await admin('/faults', {}, 'DELETE');
  },
  {
    waitMs: 600_000,
    open: async (d) => {
      const opened = join(d.home, 'opened.log');
      await d.open({ BREVORA_OPENER: `sh -c 'printf "%s\\n" "$0" >> ${opened}'` });
      peer = await NotifyPeer.start(d.env);
    },
  },
);

const openedUrls = () => {
  const log = join(desk().home, 'opened.log');
  return existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n').filter(Boolean) : [];
};

/** A local time as the offset the page's test clock adds to the real time. */
function offsetTo(dayShift: number, hour: number, minute = 0): number {
  const at = new Date();
  at.setDate(at.getDate() + dayShift);
  at.setHours(hour, minute, 0, 0);
  return at.getTime() - Date.now();
}

/** Moves the page's clock and wakes the minute checks, as a visibility change would. */
async function setClock(a: App, offset: number) {
  await a.exec(
    'main',
    `localStorage.setItem(arguments[0], String(arguments[1]));
     document.dispatchEvent(new Event('visibilitychange'));`,
    CLOCK_KEY,
    offset,
  );
}

/** Starts the app, signs it in and reloads it with these settings and clock. */
async function signedIn(settings: object, clock: number, who: object = {}): Promise<Issued> {
  app = await desk().start();
  await waitForText(app, 'Create an account');
  const issued = await seedSession(app, who);
  // Wide enough for the sidebar, the view headers and the details pane beside the list.
  await app.setWindowSize('main', 1280, 820);
  await reload(app, { [SETTINGS_KEY]: settings, [CLOCK_KEY]: String(clock) });
  await waitForText(app, issued.org_name);
  return issued;
}

const delegated = (token: string) =>
  api<ServiceTask[]>(token, '/tasks/delegated-to-agents?limit=100');

async function setStatus(token: string, titles: string[], status: string) {
  const tasks = await delegated(token);
  const ids = titles.map((title) => {
    const task = tasks.find((t) => t.title === title);
    if (!task) throw new Error(`no delegated task "${title}"`);
    return task.id;
  });
  // The list is read first: the changes themselves may be made while its polls fail.
  return () =>
    Promise.all(ids.map((id) => api(token, `/tasks/${id}`, { method: 'PUT', body: { status } })));
}

const SIDEBAR_ENTRY = `[...document.querySelectorAll('nav .sidebar-entry')].find((b) =>
  b.querySelector('.sidebar-label')?.textContent === arguments[0])`;

/** Clicks the inbox row titled `title`; false when there is none. */
function clickRow(a: App, title: string) {
  return a.exec<boolean>(
    'main',
    `const row = [...document.querySelectorAll('.inbox-row')].find((r) =>
       r.querySelector('.inbox-title')?.textContent === arguments[0]);
     if (!row) return false;
     row.click();
     return true;`,
    title,
  );
}

/** Presses the sidebar entry `label`. */
function openTab(a: App, label: string) {
  return a.exec<boolean>(
    'main',
    `const entry = ${SIDEBAR_ENTRY};
     if (!entry) return false;
     entry.click();
     return true;`,
    label,
  );
}

/**
 * Makes every poll of `path` fail while `change` runs, once two polls have met the failure, so
 * no poll that started earlier can see half of the change.
 */
async function holdPolls(path: string, change: () => Promise<unknown>) {
  const HELD = 1_000;
  await admin('/faults', { method: 'GET', path, status: 503, count: HELD });
  const remaining = async () =>
    (await (await fetch(`${SERVICE}/__admin/faults`)).json()) as { remaining: number }[];
  await waitFor('two polls to meet the failure', async () => {
    const [rule] = await remaining();
    return rule !== undefined && rule.remaining <= HELD - 2;
  });
  await change();
  await admin('/faults', {}, 'DELETE');
}

/** axe in both themes over the whole window, with a screenshot of each. */
async function expectAccessible(a: App, name: string) {
  const found = await checkBothThemes(a, SUITE, name);
  expect(describeViolations([...found.light, ...found.dark])).toBe('');
}

const dateKey = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

const headerCount = (a: App) =>
  a.exec<string | null>(
    'main',
    'return document.querySelector(".view-count")?.textContent ?? null',
  );

describe('blocked-agent alerts', () => {
  it('alerts once about the blocked tasks, then once for a newly blocked task', async () => {
    const issued = await signedIn({ pollSeconds: 1 }, offsetTo(0, 12));
    const token = issued.access_token;
    expect((await peer.waitForCount(1))[0]).toEqual({
      summary: ALERT,
      body: '2 delegated tasks are blocked and need you',
    });
    await peer.expectNoMoreThan(1, 3_000);

    await (
      await setStatus(token, ['Summarise beta feedback by theme'], 'BLOCKED')
    )();
    expect((await peer.waitForCount(2))[1]).toEqual({
      summary: ALERT,
      body: 'Atlas is blocked on "Summarise beta feedback by theme"',
    });

    await peer.expectNoMoreThan(2, 3_000);

    // Two blocked between two polls: one alert that counts them. The polls fail while both
    // change, so no poll can see one without the other.
    const both = await setStatus(
      token,
      ['Compare payroll providers', 'Research offsite venues near Lisbon'],
      'BLOCKED',
    );
    await holdPolls('/api/tasks/delegated-to-agents', both);
    expect((await peer.waitForCount(3))[2]).toEqual({
      summary: ALERT,
      body: '2 delegated tasks are blocked and need you',
    });
    await peer.expectNoMoreThan(3, 3_000);
  });

  it('stays quiet from 22 to 8, also after 8 for the same blocked spell', async () => {
    const issued = await signedIn(
      { pollSeconds: 1, quietHoursStart: 22, quietHoursEnd: 8 },
      offsetTo(0, 23),
    );
    await waitForText(app!, 'Agents');
    await (
      await setStatus(issued.access_token, ['Summarise beta feedback by theme'], 'BLOCKED')
    )();
    await peer.expectNoMoreThan(0, 4_000);

    await setClock(app!, offsetTo(1, 8, 5));
    await peer.expectNoMoreThan(0, 4_000);

    // Alerts are on again at 8: a task blocked now is announced, alone.
    await (
      await setStatus(issued.access_token, ['Compare payroll providers'], 'BLOCKED')
    )();
    expect((await peer.waitForCount(1))[0]).toEqual({
      summary: ALERT,
      body: 'Atlas is blocked on "Compare payroll providers"',
    });
  });
});

describe('inbox and new-item notifications', () => {
  it('notifies nothing for what was unread at start-up, then each new poll’s arrivals', async () => {
    await signedIn({ pollSeconds: 1, agentAlertsEnabled: false }, offsetTo(0, 12));
    await waitForText(app!, 'Inbox');
    await peer.expectNoMoreThan(0, 4_000);

    await admin('/notifications', {
      notifications: [
        { title: 'Priya mentioned you', body: 'Can you look at the brief?', kind: 'mention' },
      ],
    });
    expect((await peer.waitForCount(1))[0]).toEqual({
      summary: 'Priya mentioned you',
      body: 'Can you look at the brief?',
    });

    await admin('/notifications', {
      notifications: [{ title: 'One' }, { title: 'Two' }, { title: 'Three' }],
    });
    expect((await peer.waitForCount(2))[1]).toEqual({
      summary: '3 new updates',
      body: 'Mentions, comments and assignments on your work.',
    });
    await peer.expectNoMoreThan(2, 3_000);
  });

  it('marks a clicked row read at once and at the service; no target opens the dashboard', async () => {
    const issued = await signedIn({ agentAlertsEnabled: false }, offsetTo(0, 12));
    const { ids } = await admin<{ ids: string[] }>('/notifications', {
      notifications: [{ title: 'A plain update for you' }],
    });
    const feed = () =>
      api<{ unread: number; notifications: { id: string; read: boolean }[] }>(
        issued.access_token,
        '/notifications/companion',
      );
    const unreadBefore = (await feed()).unread;
    await waitFor('the Inbox entry', () => openTab(app!, 'Inbox'));
    await waitFor(
      'the inbox header',
      async () => (await headerCount(app!)) === `${unreadBefore} unread`,
    );

    expect(await clickRow(app!, 'A plain update for you')).toBe(true);
    await waitFor(
      'the count to drop',
      async () => (await headerCount(app!)) === `${unreadBefore - 1} unread`,
      3_000,
    );
    await waitFor('the service to record it', async () =>
      (await feed()).notifications.some((n) => n.id === ids[0] && n.read),
    );
    // No target: the web app's dashboard in the browser.
    await waitFor('the browser', () => openedUrls().includes(`${SERVICE}/dashboard`));
  });

  it('brings the unread items back when "Mark all read" fails', async () => {
    const issued = await signedIn({ agentAlertsEnabled: false }, offsetTo(0, 12));
    const { unread } = await api<{ unread: number }>(
      issued.access_token,
      '/notifications/companion',
    );
    await waitFor('the Inbox entry', () => openTab(app!, 'Inbox'));
    await waitFor('the inbox header', async () => (await headerCount(app!)) === `${unread} unread`);
    await admin('/faults', {
      method: 'POST',
      path: '/api/notifications/companion/read',
      status: 500,
      delayMs: 1_000,
    });
    expect(await clickButton(app!, 'Mark all read')).toBe(true);
    await waitFor('the optimistic change', async () => (await headerCount(app!)) === 'All read');
    await waitFor(
      'the unread items to come back',
      async () => (await headerCount(app!)) === `${unread} unread`,
    );
    const after = await api<{ unread: number }>(issued.access_token, '/notifications/companion');
    expect(after.unread).toBe(unread);
  });
});

describe('opening from the inbox, and the views under axe', () => {
  it(
    'shows the away brief over the cockpit and opens an issue-only item in the app',
    { timeout: 150_000 },
    async () => {
      const clock = offsetTo(0, 12);
      const fakeNow = Date.now() + clock;
      const issued = await signedIn(
        { pollSeconds: 1, agentAlertsEnabled: false, lastAgentBriefSeenAt: fakeNow - 7_200_000 },
        clock,
      );
      const token = issued.access_token;
      // An agent finished something since the user last looked: the window turns to the brief.
      const finished = (await delegated(token)).find(
        (t) => t.title === 'Compare payroll providers',
      )!;
      await admin('/completions', {
        taskIds: [finished.id],
        at: new Date(fakeNow - 3_600_000).toISOString(),
      });
      await waitFor(
        'the away brief on the agents tab',
        () =>
          app!.exec<boolean>(
            'main',
            `return !!document.querySelector('.away-brief') && !!document.querySelector('.agent-row')`,
          ),
        30_000,
        200,
      );
      expect(await bodyText(app!)).toContain('Compare payroll providers');
      await expectAccessible(app!, 'cockpit-with-brief');

      const { issues } = await api<{ issues: { id: string; title: string }[] }>(
        token,
        '/issues?limit=5',
      );
      const issue = issues[0]!;
      await admin('/notifications', {
        notifications: [{ title: 'An issue was assigned to you', issueId: issue.id }],
      });
      await waitFor('the Inbox entry', () => openTab(app!, 'Inbox'));
      await waitForText(app!, 'An issue was assigned to you');
      await expectAccessible(app!, 'inbox');

      expect(await clickRow(app!, 'An issue was assigned to you')).toBe(true);
      await waitFor('the issue detail', () =>
        app!.exec<boolean>(
          'main',
          'return !!document.querySelector(`[aria-label="Issue: ${arguments[0]}"]`)',
          issue.title.replace(/"/g, '\\"'),
        ),
      );
      expect(
        await app!.exec<string | null>(
          'main',
          'return document.querySelector(".sidebar-entry[aria-pressed=true] .sidebar-label")?.textContent ?? null',
        ),
      ).toBe('Issues');
      expect(openedUrls()).toEqual([]);
    },
  );
});

describe('daily reminder', () => {
  it(
    'reminds once at or after the hour, and not again after a restart the same day',
    { timeout: 120_000 },
    async () => {
      // A new account: one starter task due today, and one more.
      const email = `rhea-${Date.now()}@e2e.test`;
      const form = new URLSearchParams({
        name: 'Rhea Lind',
        email,
        password: 'correct horse battery',
        workspace: 'Lind Studio',
      });
      const registered = await fetch(`${SERVICE}/register`, {
        method: 'POST',
        body: form,
        redirect: 'manual',
      });
      expect(registered.status).toBe(303);

      const settings = { remindersEnabled: true, reminderHour: 9, agentAlertsEnabled: false };
      const issued = await signedIn(settings, offsetTo(0, 8, 59), { email });
      const project = `${issued.org_id.replace(/^org_/, 'prj_')}_start`;
      const today = dateKey(new Date());
      await api(issued.access_token, '/tasks', {
        method: 'POST',
        body: {
          projectId: project,
          assigneeId: issued.user_id,
          title: 'Send the venue deposit',
          dueDate: today,
        },
      });
      await reload(app!);
      await waitForText(app!, 'Send the venue deposit');
      await peer.expectNoMoreThan(0, 3_000);

      await setClock(app!, offsetTo(0, 9, 0));
      expect((await peer.waitForCount(1))[0]).toEqual({
        summary: 'Brevora Tasks',
        body: '2 due today',
      });
      expect((await storedSettings(app!)).lastRemindedDate).toBe(today);

      await setClock(app!, offsetTo(0, 10, 0));
      await app!.stop();
      app = await desk().start();
      await waitForText(app, 'Send the venue deposit');
      await setClock(app, offsetTo(0, 10, 1));
      await peer.expectNoMoreThan(1, 4_000);
    },
  );
});

describe('weekly recap', () => {
  it(
    'shows on Friday with the service’s counts; dismissed, it stays away until the next Friday',
    { timeout: 240_000 },
    async () => {
      // This week's Monday; Friday noon unless the week is already past it.
      const monday = new Date();
      monday.setDate(monday.getDate() - ((monday.getDay() + 6) % 7));
      monday.setHours(0, 0, 0, 0);
      const dayOfWeek = (days: number) => {
        const at = new Date(monday);
        at.setDate(at.getDate() + days);
        at.setHours(12, 0, 0, 0);
        return at.getTime();
      };
      const clock = Math.max(0, dayOfWeek(4) - Date.now());
      const fakeNow = Date.now() + clock;
      const mondayKey = dateKey(monday);

      const issued = await signedIn(
        { agentAlertsEnabled: false, lastAgentBriefSeenAt: Date.now() },
        clock,
      );
      const closed = (tasks: ServiceTask[]) =>
        tasks.filter((t) => {
          const at = t.completedAt ? Date.parse(t.completedAt) : NaN;
          return t.status === 'DONE' && at >= monday.getTime() && at <= fakeNow;
        }).length;
      const mine = () =>
        api<ServiceTask[]>(
          issued.access_token,
          `/tasks/mine?includeDoneSince=${mondayKey}&limit=500`,
        );
      const agents = await api<ServiceTask[]>(
        issued.access_token,
        `/tasks/delegated-to-agents?includeDoneSince=${mondayKey}&limit=200`,
      );
      const myDone = closed(await mine());
      const agentDone = closed(agents);
      expect(myDone + agentDone).toBeGreaterThan(0);

      const card = () =>
        app!.exec<string | null>(
          'main',
          'return document.querySelector(".recap-card")?.innerText ?? null',
        );
      const text = (
        await waitFor('the recap card', async () => (await card()) ?? false, 20_000, 200)
      ).replace(/\s+/g, ' ');
      expect(text).toContain('This week, you closed ');
      expect(text).toContain(`You closed ${myDone}`);
      expect(text).toContain(`Your agents ${agentDone}`);
      await expectAccessible(app!, 'recap-card');

      expect(await clickButton(app!, 'Dismiss')).toBe(true);
      await waitFor('the card to go', async () => (await card()) === null);
      expect((await storedSettings(app!)).lastWeeklyRecapWeekKey).toBe(mondayKey);

      // The rest of the week, and the next week up to Thursday: no card, also after a reload.
      const taskList = () =>
        waitFor('the task list', () =>
          app!.exec<boolean>('main', 'return !!document.querySelector(".row-title")'),
        );
      for (const day of [6, 10]) {
        await reload(app!, { [CLOCK_KEY]: String(dayOfWeek(day) - Date.now()) });
        await taskList();
        await sleep(2_000);
        expect(await card(), `day ${day} after Monday`).toBeNull();
      }

      // Next Friday the card is back, with what was closed in that week.
      const nextMonday = new Date(monday);
      nextMonday.setDate(nextMonday.getDate() + 7);
      const open = (await mine()).filter((t) => t.status !== 'DONE').slice(0, 2);
      await admin('/completions', {
        taskIds: open.map((t) => t.id),
        at: new Date(dayOfWeek(8)).toISOString(),
      });
      await reload(app!, { [CLOCK_KEY]: String(dayOfWeek(11) - Date.now()) });
      const again = (
        await waitFor(
          'the recap card next Friday',
          async () => (await card()) ?? false,
          20_000,
          200,
        )
      ).replace(/\s+/g, ' ');
      expect(again).toContain('This week, you closed 2 tasks.');
      expect(again).toContain('You closed 2');
      expect(again).toContain('Your agents 0');
    },
  );
});
