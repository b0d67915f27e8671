// The signed-in main window end to end: the real app against the local service's seeded
// workspace, its session in a real keyring.
import { describe, expect, it } from 'vitest';
import type { App } from './harness';
import { sleep, waitFor } from './harness';
import {
  admin,
  api,
  bodyText,
  click,
  clickByPart,
  clickMarked,
  dragBy,
  KEY,
  killHard,
  mark,
  press,
  sectionTitles,
  signIn,
  typeInto,
  useDeskPerTest,
  waitForNoText,
  waitForText,
  type Issued,
} from './signedIn';
import { checkBothThemes, describeViolations } from './views';

const SUITE = 'main-window';

interface ApiTask {
  id: string;
  title: string;
  status: string;
  dueDate: string | null;
  hasSubtasks?: boolean;
  openSubtaskCount?: number;
  project: { id: string; name: string };
}

let app: App | undefined;

const desk = useDeskPerTest(async () => {
  await app?.stop();
  app = undefined;
  await admin('/faults', {}, 'DELETE').catch(() => {});
});

const key = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const plusDays = (n: number) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return key(d);
};

/** The user's tasks as the app asks for them. */
async function myTasks(issued: Issued): Promise<ApiTask[]> {
  return api<ApiTask[]>(
    issued.access_token,
    `/tasks/mine?limit=200&includeDoneSince=${plusDays(-14)}`,
  );
}

/** "Label · n" for each non-empty bucket, worked out from the service's own data. */
function expectedSections(tasks: ApiTask[]): string[] {
  const today = plusDays(0);
  const week = plusDays(7);
  const count = { Overdue: 0, Today: 0, 'This week': 0, Later: 0, 'No date': 0, Completed: 0 };
  for (const t of tasks) {
    const due = t.dueDate?.slice(0, 10) ?? null;
    if (t.status === 'DONE') count.Completed += 1;
    else if (due === null) count['No date'] += 1;
    else if (due < today) count.Overdue += 1;
    else if (due === today) count.Today += 1;
    else if (due <= week) count['This week'] += 1;
    else count.Later += 1;
  }
  return Object.entries(count)
    .filter(([, n]) => n > 0)
    .map(([label, n]) => `${label} · ${n}`);
}

async function openSignedIn(settings: object = {}) {
  app = await desk().start();
  // The agents' away brief would switch to the Agents tab on the first load.
  const issued = await signIn(app, { lastAgentBriefSeenAt: Date.now(), ...settings });
  await waitFor('the grouped list', async () => (await sectionTitles(app!)).length > 0, 30_000);
  return issued;
}

const noViolations = async (a: App, name: string) => {
  const found = await checkBothThemes(a, SUITE, name);
  expect(describeViolations([...found.light, ...found.dark])).toBe('');
};

/** Ids of the open rows in keyboard order, as shown. */
const openRowIds = (a: App) =>
  a.exec<string[]>(
    'main',
    `return [...document.querySelectorAll('.task-section:not(.task-section-completed) .task-row')]
       .map((r) => r.dataset.taskId)`,
  );

const shownRowIds = (a: App) =>
  a.exec<string[]>(
    'main',
    'return [...document.querySelectorAll(".task-row")].map((r) => r.dataset.taskId)',
  );

const selectedId = (a: App) =>
  a.exec<string | null>(
    'main',
    'return document.querySelector(".task-row-selected")?.dataset.taskId ?? null',
  );

/** Selects the open row with `id` by J and K alone. */
async function selectByKeys(a: App, id: string) {
  const order = await openRowIds(a);
  const at = order.indexOf(id);
  expect(at).toBeGreaterThanOrEqual(0);
  await press(a, Array(order.length).fill('k'));
  await press(a, Array(at).fill('j'));
  await waitFor(`row ${id} selected`, async () => (await selectedId(a)) === id);
}

async function serviceTask(issued: Issued, id: string): Promise<ApiTask> {
  const found = (await myTasks(issued)).find((t) => t.id === id);
  if (!found) throw new Error(`task ${id} is not among the user's tasks`);
  return found;
}

const rowSelector = (id: string) => `.task-row[data-task-id="${id}"]`;

describe('the task list', () => {
  it(
    'shows the service’s tasks in their buckets; search, My Day and the project view',
    { timeout: 300_000 },
    async () => {
      const issued = await openSignedIn();
      const tasks = await myTasks(issued);
      await waitFor(
        'the sections to match the service',
        async () =>
          JSON.stringify(await sectionTitles(app!)) === JSON.stringify(expectedSections(tasks)),
        10_000,
      ).catch(async () => {
        expect(await sectionTitles(app!)).toEqual(expectedSections(tasks));
      });
      await noViolations(app!, 'list');

      // Search by a project's name: every list narrows to its tasks, Completed opens.
      const project = tasks.find((t) => t.status === 'DONE')!.project;
      await typeInto(app!, 'input[aria-label="Search tasks"]', project.name);
      const q = project.name.toLowerCase();
      const matching = tasks.filter(
        (t) => t.title.toLowerCase().includes(q) || t.project.name.toLowerCase().includes(q),
      );
      expect(matching.length).toBeLessThan(tasks.length);
      await waitFor('the search to apply', async () => {
        const shown = await shownRowIds(app!);
        return (
          JSON.stringify([...shown].sort()) === JSON.stringify(matching.map((t) => t.id).sort())
        );
      });
      expect(
        await app!.exec('main', 'return document.querySelector(".completed-toggle").ariaExpanded'),
      ).toBe('true');
      await press(app!, [KEY.escape]);
      await waitFor('the search to clear', async () => (await shownRowIds(app!)).length > 0);

      // Pin a task without a date to My Day: My Day holds it, the overdue and today's tasks.
      const today = plusDays(0);
      const undated = tasks.find((t) => t.status !== 'DONE' && t.dueDate === null)!;
      await click(app!, 'Task actions', rowSelector(undated.id));
      await click(app!, '☀ Add to My Day', null, 'main', '[role="menuitem"], button');
      await clickByPart(app!, '.sidebar-entry', '.sidebar-label', 'My Day');
      const myDay = tasks
        .filter((t) => t.status !== 'DONE' && t.dueDate !== null && t.dueDate.slice(0, 10) <= today)
        .map((t) => t.id)
        .concat(undated.id);
      await waitForText(app!, `${myDay.length} focused`);
      expect((await openRowIds(app!)).sort()).toEqual(myDay.sort());

      // A project of more than 200 tasks, all assignees: the truncation text.
      await admin('/tasks', {
        projectId: project.id,
        count: 210,
        titlePrefix: 'Backlog item',
      });
      const total = (
        await api<{ total: number }>(issued.access_token, `/tasks?projectId=${project.id}&limit=1`)
      ).total;
      expect(total).toBeGreaterThan(200);
      await clickByPart(app!, '.sidebar-project', '.sidebar-project-name', project.name);
      await waitForText(app!, 'All assignees');
      await waitForText(
        app!,
        `Showing the first 200 of ${total} tasks. Open the project in Brevora for the rest.`,
      );
      await noViolations(app!, 'project-view');
    },
  );

  it(
    'behind the shortcuts help and a project card, X and S change nothing',
    { timeout: 240_000 },
    async () => {
      const issued = await openSignedIn();
      const target = (await openRowIds(app!))[0]!;
      const before = await serviceTask(issued, target);
      const unchanged = async () => {
        // Give a stray key the time to reach the service.
        await sleep(1_500);
        const now = await serviceTask(issued, target);
        expect([now.status, now.dueDate]).toEqual([before.status, before.dueDate]);
      };
      await selectByKeys(app!, target);

      await press(app!, ['?']);
      await waitFor('the shortcuts help', () =>
        mark(app!, '[role="dialog"][aria-label="Keyboard shortcuts"]', null),
      );
      await press(app!, ['x', 's']);
      await unchanged();
      await press(app!, [KEY.escape]);
      await waitForNoText(app!, 'Snooze the selected task to tomorrow');

      await click(app!, before.project.name, rowSelector(target), 'main', '.project-chip');
      await waitFor('the project card', () =>
        mark(app!, `[role="dialog"][aria-label="Project ${before.project.name}"]`, null),
      );
      await press(app!, ['x', 's']);
      await unchanged();
      await press(app!, [KEY.escape]);
      expect(await selectedId(app!)).toBe(target);
    },
  );

  it(
    'J/K move, X completes (asking first with open subtasks), S snoozes, delete asks',
    { timeout: 240_000 },
    async () => {
      const issued = await openSignedIn();
      const tasks = await myTasks(issued);
      const byId = new Map(tasks.map((t) => [t.id, t]));
      const open = await openRowIds(app!);
      const plain = open.find((id) => !byId.get(id)!.hasSubtasks)!;
      const withSubtasks = open.find((id) => (byId.get(id)!.openSubtaskCount ?? 0) > 0);
      expect(withSubtasks).toBeDefined();

      await press(app!, ['j']);
      expect(await selectedId(app!)).toBe(open[0]);
      await press(app!, ['j', 'j', 'k']);
      expect(await selectedId(app!)).toBe(open[1]);

      await selectByKeys(app!, plain);
      await press(app!, ['x']);
      await waitFor('the service to have it done', async () => {
        return (await serviceTask(issued, plain)).status === 'DONE';
      });

      // Open subtasks: X asks first; cancelling leaves the task open, confirming completes it.
      await selectByKeys(app!, withSubtasks!);
      await press(app!, ['x']);
      await waitForText(app!, 'Complete it anyway?');
      await press(app!, [KEY.escape]);
      await waitForNoText(app!, 'Complete it anyway?');
      expect((await serviceTask(issued, withSubtasks!)).status).not.toBe('DONE');
      await selectByKeys(app!, withSubtasks!);
      await press(app!, ['x']);
      await waitForText(app!, 'Complete it anyway?');
      await click(app!, 'Complete anyway', '[role="alertdialog"], [role="dialog"]');
      await waitFor('the service to have it done', async () => {
        return (await serviceTask(issued, withSubtasks!)).status === 'DONE';
      });

      const snoozed = (await openRowIds(app!)).find((id) => {
        const due = byId.get(id)!.dueDate?.slice(0, 10) ?? null;
        return due !== plusDays(1);
      })!;
      await selectByKeys(app!, snoozed);
      await press(app!, ['s']);
      await waitFor('the service to have it snoozed', async () => {
        return (await serviceTask(issued, snoozed)).dueDate?.slice(0, 10) === plusDays(1);
      });

      // The row's menu, then deleting: the danger dialog; Escape leaves focus in the row.
      const victim = (await openRowIds(app!))[0]!;
      const row = rowSelector(victim);
      await click(app!, 'Task actions', row);
      await waitFor('the menu', () => mark(app!, '.menu-panel', null, row));
      await noViolations(app!, 'row-menu');
      await click(app!, 'Delete task', row, 'main', '[role="menuitem"], button');
      await waitFor('the danger dialog', () => mark(app!, '[role="alertdialog"]', null));
      await noViolations(app!, 'delete-dialog');
      await press(app!, [KEY.escape]);
      await waitFor(
        'the dialog to close',
        async () => !(await mark(app!, '[role="alertdialog"]', null)),
      );
      expect(
        await app!.exec<boolean>(
          'main',
          'return document.activeElement?.closest(".task-row")?.dataset.taskId === arguments[0]',
          victim,
        ),
      ).toBe(true);
      expect((await serviceTask(issued, victim)).id).toBe(victim);
    },
  );

  it(
    'offline: the cached list, a queued completion that survives kill -9, synced on return',
    { timeout: 240_000 },
    async () => {
      const issued = await openSignedIn();
      const target = (await openRowIds(app!))[0]!;
      const task = (await myTasks(issued)).find((t) => t.id === target)!;
      // What the service holds, read by the test alone (the app never lists a project here),
      // past the rule below that drops everything else.
      const held = async () =>
        (
          await api<{ data: ApiTask[] }>(
            issued.access_token,
            `/tasks?projectId=${task.project.id}&limit=500`,
          )
        ).data.find((t) => t.id === target)!.status;
      await admin('/faults', { method: 'GET', path: '/api/tasks', delayMs: 1, count: 5 });

      // The service stops answering; the next load falls back to the cached list.
      await admin('/faults', { path: '/api/*', drop: true, count: 1_000_000 });
      await app!.exec('main', 'location.reload(); return null');
      await sleep(300);
      await waitForText(app!, 'Offline. Showing tasks from', 'main', 30_000);
      await click(app!, 'Mark done', rowSelector(target));
      await waitForText(app!, '1 change saved offline · will sync when you reconnect');
      await noViolations(app!, 'offline');

      await killHard(app!);
      app = await desk().start();
      await waitForText(app, 'Offline. Showing tasks from', 'main', 30_000);
      await waitForText(app, '1 change saved offline · will sync when you reconnect');
      // The overlay shows it completed.
      await waitFor('the completed toggle', () => mark(app!, '.completed-toggle', null));
      await clickMarked(app);
      await waitFor('the task among the completed', () =>
        app!.exec<boolean>(
          'main',
          'return !!document.querySelector(`.task-section-completed .task-row[data-task-id="${arguments[0]}"]`)',
          target,
        ),
      );
      expect(await held()).not.toBe('DONE');

      await admin('/faults', {}, 'DELETE');
      await click(app, 'Retry');
      await waitForNoText(app, 'saved offline', 'main', 30_000);
      await waitForNoText(app, 'Offline. Showing tasks from');
      expect((await serviceTask(issued, target)).status).toBe('DONE');
      expect(await bodyText(app)).toContain(task.title);
    },
  );
});

const boxOf = (a: App, selector: string) =>
  a.exec<{ left: number; right: number; width: number }>(
    'main',
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { left: Math.round(r.left), right: Math.round(r.right), width: Math.round(r.width) };`,
    selector,
  );

const storedSettings = async (a: App) => {
  const s = await a.exec<string | null>('main', 'return localStorage.getItem("brevora.settings")');
  return (s ? JSON.parse(s) : {}) as { sidebarWidth?: number; detailWidth?: number };
};

describe('layout', () => {
  it(
    'narrow windows get the compact header and tabs, the pane covers the list below 1024 px; dragged widths survive a restart',
    { timeout: 240_000 },
    async () => {
      await openSignedIn();
      const first = (await openRowIds(app!))[0]!;

      await app!.setWindowSize('main', 700, 760);
      await waitFor('the tab strip', () => mark(app!, '[role="tablist"]', 'Views'));
      expect(await mark(app!, 'nav', 'Sidebar')).toBe(false);
      await expectDocumentFits(app!);
      await noViolations(app!, 'narrow');

      // Between 768 and 1024 px: the sidebar, and the details pane over the list.
      await app!.setWindowSize('main', 900, 760);
      await waitFor('the sidebar', () => mark(app!, 'nav', 'Sidebar'));
      await openDetail(app!, first);
      const pane = await boxOf(app!, 'aside.mw-details');
      const list = await boxOf(app!, '.mw-main');
      expect(pane.left).toBeLessThanOrEqual(list.left);
      expect(pane.right).toBeGreaterThanOrEqual(list.right);
      await expectDocumentFits(app!);
      await noViolations(app!, 'pane-covers');

      // Wide: the pane beside the list; drag both handles.
      await app!.setWindowSize('main', 1400, 820);
      await waitFor('the pane beside', () =>
        mark(app!, '[role="separator"]', 'Resize details pane'),
      );
      const before = await storedSettings(app!);
      await dragBy(app!, '[role="separator"][aria-label="Resize sidebar"]', 60);
      await dragBy(app!, '[role="separator"][aria-label="Resize details pane"]', -80);
      const stored = await waitFor('both widths stored', async () => {
        const s = await storedSettings(app!);
        return s.sidebarWidth !== before.sidebarWidth &&
          s.detailWidth !== before.detailWidth &&
          s.sidebarWidth !== undefined &&
          s.detailWidth !== undefined
          ? s
          : false;
      });
      const sidebar = Math.round((await boxOf(app!, 'nav.sidebar')).width);
      expect(sidebar).toBe(stored.sidebarWidth);
      await expectDocumentFits(app!);

      await app!.stop();
      app = await desk().start();
      await waitFor('the sidebar again', () => mark(app!, 'nav', 'Sidebar'), 30_000);
      await app.setWindowSize('main', 1400, 820);
      expect((await boxOf(app, 'nav.sidebar')).width).toBe(stored.sidebarWidth);
      await waitFor('a row', async () => (await openRowIds(app!)).length > 0, 30_000);
      await openDetail(app, first);
      expect((await boxOf(app, 'aside.mw-details')).width).toBe(stored.detailWidth);
    },
  );
});

/**
 * The document never scrolls: after the last row is scrolled into view its height is the
 * window's and it sits at the top.
 */
async function expectDocumentFits(a: App) {
  const doc = await a.exec<{ height: number; viewport: number; top: number }>(
    'main',
    `const rows = document.querySelectorAll('.task-row');
     rows[rows.length - 1]?.scrollIntoView({ block: 'end' });
     const root = document.scrollingElement;
     return { height: root.scrollHeight, viewport: window.innerHeight, top: root.scrollTop };`,
  );
  expect(doc).toEqual({ height: doc.viewport, viewport: doc.viewport, top: 0 });
}

async function openDetail(a: App, id: string) {
  await waitFor('the row title', () => mark(a, '.row-title', null, rowSelector(id)));
  await clickMarked(a);
  await waitFor('the details pane', () => mark(a, 'aside', 'Details'));
}
