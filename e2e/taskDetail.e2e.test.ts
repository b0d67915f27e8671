// The task detail end to end: the real app signed in against the local service, a task opened
// from the list into the details pane, its fields, subtasks, assignee, comments and
// attachments, offline, and axe-core with screenshots in both themes.
import { describe, expect, it } from 'vitest';
import { waitFor } from './harness';
import {
  admin,
  clearFaults,
  click,
  clickMarked,
  mark,
  KEY,
  pasteFiles,
  pendingFaults,
  PNG_BASE64,
  press,
  reload,
  typeInto,
  useSignedInDesk,
  waitForElement,
  waitForNoElement,
  waitForText,
} from './signedIn';
import { checkBothThemes, describeViolations } from './views';

const SUITE = 'task-detail';
const DETAIL = '.task-detail';
const ENTER = KEY.enter;
const CTRL = KEY.control;
const SHIFT = '\uE008';
const RELEASE = '\uE000';
const BACKSPACE = '\uE003';

interface ApiTask {
  id: string;
  title: string;
  status: string;
  projectId: string;
  hasSubtasks: boolean;
  isRecurring: boolean;
  assigneeId: string | null;
  dueDate: string | null;
}

// The agents' brief is seen, so the window stays on the task list.
const s = useSignedInDesk({
  settings: () => ({ lastAgentBriefSeenAt: Date.now() }),
  // A member whose name the service cannot read as a mention.
  seed: () =>
    admin('/members', { name: 'Ana Muñoz', email: 'ana@northwind.test', projectId: 'prj_ops' }),
});

/** A local date key, `days` from today, in this machine's time zone (the app's too). */
function dayKey(days: number): string {
  const d = new Date();
  d.setDate(d.getDate() + days);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** Open tasks of the demo user in a project, without subtasks, each title once. */
async function myPlainTasks(projectId: string): Promise<ApiTask[]> {
  const mine = await s.api.get<ApiTask[]>('/tasks/mine?limit=500');
  const titles = new Map<string, number>();
  for (const t of mine) titles.set(t.title, (titles.get(t.title) ?? 0) + 1);
  return mine.filter(
    (t) =>
      t.projectId === projectId &&
      t.status !== 'DONE' &&
      !t.hasSubtasks &&
      !t.isRecurring &&
      titles.get(t.title) === 1,
  );
}

/** A task of a project as the service holds it now. */
async function serviceTask(projectId: string, id: string): Promise<ApiTask> {
  const page = await s.api.get<{ data: ApiTask[] }>(`/tasks?projectId=${projectId}&limit=500`);
  const task = page.data.find((t) => t.id === id);
  if (!task) throw new Error(`no task ${id} in ${projectId}`);
  return task;
}

const app = () => s.app;

/** Clicks the element once the list has settled (a refetch may replace it under the pointer). */
function clickWhenReady(css: string) {
  return waitFor(
    `a click on ${css}`,
    async () => {
      if (!(await mark(app(), css, null))) return false;
      await clickMarked(app());
      return true;
    },
    30_000,
    250,
  );
}

/** Opens the task from its row in the list; the detail shows its title. */
async function openTask(task: Pick<ApiTask, 'id' | 'title'>) {
  const row = `.mw-main li[data-task-id="${task.id}"]`;
  await waitForElement(app(), row);
  await clickWhenReady(`${row} .row-title`);
  await waitFor(
    `the detail of "${task.title}"`,
    () =>
      app().exec<boolean>(
        'main',
        `const t = document.querySelector('${DETAIL} .detail-title');
         return !!t && t.value === arguments[0];`,
        task.title,
      ),
    20_000,
    100,
  );
}

/** axe over the details pane (and an open dialog), in both themes, with screenshots. */
async function expectNoViolations(name: string, include = ['.mw-details']) {
  const found = await checkBothThemes(app(), SUITE, name, 'main', { include });
  expect(describeViolations([...found.light, ...found.dark])).toBe('');
}

const detailExec = <T>(script: string, ...args: unknown[]) =>
  app().exec<T>('main', script, ...args);

/** Every live object URL of the page, counted by wrapping the two URL functions once. */
async function countObjectUrls() {
  await detailExec(`
    if (window.__liveUrls) return true;
    window.__liveUrls = new Set();
    window.__madeUrls = 0;
    const make = URL.createObjectURL.bind(URL);
    const free = URL.revokeObjectURL.bind(URL);
    URL.createObjectURL = (o) => {
      const u = make(o);
      window.__liveUrls.add(u);
      window.__madeUrls += 1;
      return u;
    };
    URL.revokeObjectURL = (u) => { window.__liveUrls.delete(u); free(u); };
    return true;`);
}
const liveUrls = () => detailExec<number>('return window.__liveUrls.size');
const madeUrls = () => detailExec<number>('return window.__madeUrls');

/** Pastes one image into the element: PNG bytes, or `size` zero bytes without them. */
const pasteImage = (css: string, name: string, base64: string | null, size = 0) =>
  pasteFiles(app(), css, [base64 ? { name, base64 } : { name, size }]);

/** Waits for the subtasks heading's own text (its look is upper case). */
const subtaskHeading = (text: string) =>
  waitFor(
    `the subtasks heading "${text}"`,
    async () =>
      (await detailExec<string | null>(
        `return document.querySelector('${DETAIL} .subtasks .section-label')?.textContent ?? null`,
      )) === text,
    20_000,
    150,
  );

const valueOf = (css: string) =>
  detailExec<string>('return document.querySelector(arguments[0]).value', css);

// Each flow drives the real app through several reloads on a shared, busy machine.
const SLOW = { timeout: 300_000 };

describe('task detail', () => {
  it(
    'restores an emptied title without a request, reads yesterday in red until done, and adds a subtask',
    SLOW,
    async () => {
      const [task] = await myPlainTasks('prj_ops');
      await s.api.put(`/tasks/${task!.id}`, { dueDate: dayKey(-1) });
      await reload(app());
      await openTask(task!);

      // Yesterday, in the danger colour.
      await waitForText(app(), 'Yesterday');
      const red = () =>
        detailExec<boolean>(`
        const label = document.querySelector('${DETAIL} .due-label');
        const probe = document.createElement('span');
        probe.style.color = 'var(--danger)';
        document.body.append(probe);
        const danger = getComputedStyle(probe).color;
        probe.remove();
        return getComputedStyle(label).color === danger;`);
      expect(await red()).toBe(true);
      await expectNoViolations('detail');

      // An emptied title comes back, and no change reaches the service.
      await admin('/faults', { method: 'PUT', path: `/api/tasks/${task!.id}`, status: 500 });
      const title = `${DETAIL} .detail-title`;
      await typeInto(app(), title, `${CTRL}a${RELEASE}${BACKSPACE}`);
      expect(await valueOf(title)).toBe('');
      await typeInto(app(), title, ENTER);
      expect(await valueOf(title)).toBe(task!.title);
      expect(await pendingFaults()).toHaveLength(1);
      await clearFaults();

      // No subtask query until a subtask is added; the first add issues it.
      await admin('/faults', { method: 'GET', path: '/api/tasks', delayMs: 1 });
      await subtaskHeading('Subtasks');
      expect(await pendingFaults()).toHaveLength(1);
      await typeInto(app(), `${DETAIL} .subtask-input`, `Book the room${ENTER}`);
      await waitForElement(app(), `${DETAIL} .subtask`);
      expect(await pendingFaults()).toHaveLength(0);
      await subtaskHeading('Subtasks (1/1)');
      const subtasks = await s.api.get<ApiTask[]>(
        `/tasks?projectId=prj_ops&parentId=${encodeURIComponent(task!.id)}`,
      );
      expect(subtasks.map((t) => t.title)).toEqual(['Book the room']);
      await click(app(), 'Complete subtask', DETAIL);
      await subtaskHeading('Subtasks (0/1)');

      // Done from its row: the same date now reads without red.
      await clickWhenReady(`.mw-main li[data-task-id="${task!.id}"] .done-toggle`);
      await waitFor('the task done in the service', async () => {
        return (await serviceTask('prj_ops', task!.id)).status === 'DONE';
      });
      await waitFor('the label without red', async () => !(await red()), 20_000, 200);
      expect(
        await detailExec<string>(
          `return document.querySelector('${DETAIL} .due-label').textContent`,
        ),
      ).toBe('Yesterday');
    },
  );

  it(
    'asks before delegating to an agent and assigns a person at once; the service holds both',
    SLOW,
    async () => {
      const [first, second] = await myPlainTasks('prj_ops');
      for (const t of [first!, second!]) await s.api.put(`/tasks/${t.id}`, { dueDate: dayKey(0) });
      await reload(app());
      await openTask(first!);
      await click(app(), 'Assignee: Dana Whitfield', DETAIL);
      await click(app(), 'Atlas agent', `${DETAIL} .menu-panel`);
      await waitForText(
        app(),
        'Delegate to Atlas? This is an agent. It will start working on the task.',
      );
      expect((await serviceTask('prj_ops', first!.id)).assigneeId).toBe('usr_dana');
      await expectNoViolations('delegate-question');
      await click(app(), 'Delegate', `${DETAIL} .menu-panel`);
      await waitFor(
        'the delegation in the service',
        async () => (await serviceTask('prj_ops', first!.id)).assigneeId === 'usr_atlas',
      );

      await reload(app());
      await openTask(second!);
      await click(app(), 'Assignee: Dana Whitfield', DETAIL);
      await click(app(), 'Marcus Chen', `${DETAIL} .menu-panel`);
      await waitFor(
        'the reassignment in the service',
        async () => (await serviceTask('prj_ops', second!.id)).assigneeId === 'usr_marcus',
      );
    },
  );

  it(
    'suggests members for "@an", inserts the chosen one, drafts a reply with its limit note and posts',
    SLOW,
    async () => {
      await admin('/ai', { dailyLimit: 3, resetUsage: true });
      const page = await s.api.get<{ data: ApiTask[] }>('/tasks?projectId=prj_ops&limit=500');
      const agentTask = page.data.find((t) => t.title === 'Compare payroll providers')!;
      await reload(app());
      await click(app(), 'Team operations', '.sidebar-projects', 'main', '.sidebar-project-name');
      await openTask(agentTask);

      const composer = `${DETAIL} textarea[aria-label="Add a comment"]`;
      await waitForElement(app(), composer);
      await typeInto(app(), composer, '@an');
      await waitForElement(app(), `${DETAIL} [role="listbox"]`);
      const options = await detailExec<{ name: string; noAlert: boolean }[]>(
        `return [...document.querySelectorAll('${DETAIL} [role="option"]')].map((o) => ({
         name: o.querySelector('.mention-name').textContent,
         noAlert: o.textContent.includes('no alert'),
       }));`,
      );
      expect(options).toEqual([
        { name: 'Ana Muñoz', noAlert: true },
        { name: 'Dana Whitfield', noAlert: false },
        { name: 'Priya Raman', noAlert: false },
      ]);
      await expectNoViolations('mention-suggestions');

      await click(app(), 'Priya Raman', `${DETAIL} [role="listbox"]`, 'main', '.mention-name');
      expect(
        await detailExec<[string, number]>(
          `const f = document.querySelector(arguments[0]); return [f.value, f.selectionStart];`,
          composer,
        ),
      ).toEqual(['@Priya Raman ', '@Priya Raman '.length]);

      await typeInto(app(), composer, `${CTRL}${SHIFT}d${RELEASE}`);
      await waitForText(app(), '2 AI drafts left today.');
      const text = await valueOf(composer);
      expect(text.startsWith('@Priya Raman\n\n')).toBe(true);
      const draft = await s.api.post<{ draft: string; remainingToday: number }>(
        `/tasks/${agentTask.id}/draft-reply`,
        {},
      );
      expect(text).toBe(`@Priya Raman\n\n${draft.draft.trim()}`);

      await typeInto(app(), composer, `${CTRL}${ENTER}${RELEASE}`);
      await waitFor('the composer to empty', async () => (await valueOf(composer)) === '');
      const comments = await s.api.get<{ content: string }[]>(`/comments?taskId=${agentTask.id}`);
      // The service keeps the mention as a link to the member.
      expect(comments[0]!.content).toContain('data-user-id="usr_priya"');
      await waitForText(app(), draft.draft.trim().split('\n')[0]!);
      await expectNoViolations('comments');
    },
  );

  it(
    'uploads a pasted screenshot under its generated name, refuses 12 MiB, shows thumbnails through the byte fetch and frees them',
    SLOW,
    async () => {
      const [, , task] = await myPlainTasks('prj_ops');
      await s.api.put(`/tasks/${task!.id}`, { dueDate: dayKey(0) });
      await reload(app());
      await countObjectUrls();
      await openTask(task!);

      const panel = `${DETAIL} section.attachments`;
      await waitForElement(
        app(),
        `${panel} button[aria-label="Attach"], ${panel} .attachments-header button`,
      );
      await pasteImage(panel, 'image.png', PNG_BASE64);
      const named = await waitFor(
        'the uploaded screenshot',
        async () => {
          const list = await s.api.get<{ fileName: string }[]>(`/tasks/${task!.id}/attachments`);
          return list.find((a) => /^screenshot-\d{4}-\d{2}-\d{2}-\d{6}\.png$/.test(a.fileName))
            ?.fileName;
        },
        20_000,
        200,
      );
      await waitForText(app(), named);

      await pasteImage(panel, 'huge.png', null, 12 * 1024 * 1024);
      await waitForText(app(), 'huge.png is 12MB. The limit is 10MB.');
      expect(await s.api.get<unknown[]>(`/tasks/${task!.id}/attachments`)).toHaveLength(1);

      // The thumbnail's bytes came through the shell, whose allowlist refuses other hosts.
      await waitFor(
        'the thumbnail',
        () =>
          detailExec<boolean>(
            `const img = document.querySelector('${panel} img');
           return !!img && img.complete && img.naturalWidth === 2 && img.src.startsWith('blob:');`,
          ),
        20_000,
        200,
      );
      await expect(
        app().invoke('main', 'fetch_bytes', {
          url: 'https://example.com/a.png',
          authorization: 'Bearer x',
        }),
      ).rejects.toThrow();
      expect(await liveUrls()).toBe(1);

      // Typing in the detail redraws it: the thumbnail keeps its image, fetched once.
      const made = await madeUrls();
      const src = () => detailExec<string>(`return document.querySelector('${panel} img').src`);
      const before = await src();
      await typeInto(app(), `${DETAIL} textarea.detail-description`, ' and more');
      await new Promise((resolve) => setTimeout(resolve, 800));
      expect([await madeUrls(), await liveUrls(), await src()]).toEqual([made, 1, before]);

      // The viewer: open, check, Escape, and focus returns to the thumbnail.
      await click(app(), `View ${named} full size`, DETAIL);
      await waitForElement(app(), '[role="dialog"]');
      await expectNoViolations('viewer', ['.mw-details', '[role="dialog"]']);
      await press(app(), [KEY.escape]);
      await waitForNoElement(app(), '[role="dialog"]');
      // The thumbnail that opened it holds the focus again.
      expect(
        await detailExec<string | null>(`return document.activeElement.getAttribute('aria-label')`),
      ).toBe(`View ${named} full size`);

      // Rows gone, addresses gone.
      await click(app(), 'Back', DETAIL);
      await waitForNoElement(app(), DETAIL);
      await waitFor('every object URL to be released', async () => (await liveUrls()) === 0);
    },
  );

  it(
    'follows a snooze made while it is open, and leaving its fields sends nothing',
    SLOW,
    async () => {
      const [, , , task] = await myPlainTasks('prj_ops');
      await s.api.put(`/tasks/${task!.id}`, { dueDate: dayKey(0) });
      await reload(app());
      await openTask(task!);
      const due = `${DETAIL} input[type="date"]`;
      const dueShown = () =>
        detailExec<[string, string | null]>(
          `return [document.querySelector(arguments[0]).value,
                   document.querySelector('${DETAIL} .due-label')?.textContent ?? null];`,
          due,
        );
      expect(await dueShown()).toEqual([dayKey(0), 'Today']);

      // Snoozed from its row in the list beside the open detail.
      const row = `.mw-main li[data-task-id="${task!.id}"]`;
      await clickWhenReady(`${row} .row-actions`);
      await click(app(), 'Tomorrow', `${row} .menu-panel`);
      await waitFor(
        'the snooze in the service',
        async () => (await serviceTask('prj_ops', task!.id)).dueDate?.slice(0, 10) === dayKey(1),
      );
      await waitFor(
        'the detail to show the new date',
        async () => {
          const [value, label] = await dueShown();
          return value === dayKey(1) && label === 'Tomorrow';
        },
        20_000,
        150,
      );
      await expectNoViolations('after-snooze');

      // Into each field and out again: any save would hit the fault and be seen.
      await admin('/faults', { method: 'PUT', path: `/api/tasks/${task!.id}`, status: 500 });
      await detailExec(`document.querySelector(arguments[0]).focus(); return true;`, due);
      await clickWhenReady(`${DETAIL} .detail-title`);
      await press(app(), [KEY.tab]);
      await detailExec(`
        document.activeElement.blur();
        const d = document.querySelector('${DETAIL} textarea.detail-description');
        d.focus();
        d.blur();
        return true;`);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      expect(await pendingFaults()).toHaveLength(1);
      await clearFaults();
      const held = await serviceTask('prj_ops', task!.id);
      expect([held.title, held.dueDate?.slice(0, 10)]).toEqual([task!.title, dayKey(1)]);
      expect(await dueShown()).toEqual([dayKey(1), 'Tomorrow']);
    },
  );

  it(
    'typing a due date part by part saves it once, on leaving; a half-cleared date saves nothing',
    SLOW,
    async () => {
      const [, , , , task] = await myPlainTasks('prj_ops');
      await s.api.put(`/tasks/${task!.id}`, { dueDate: dayKey(0) });
      await reload(app());
      await openTask(task!);
      const due = `${DETAIL} input[type="date"]`;
      // Every save is counted by a fault that only delays it.
      await admin('/faults', {
        method: 'PUT',
        path: `/api/tasks/${task!.id}`,
        delayMs: 1,
        count: 100,
      });
      const saves = async () => 100 - ((await pendingFaults())[0]?.remaining ?? 100);
      const focusDue = () =>
        detailExec(`document.querySelector(arguments[0]).focus(); return true;`, due);
      const leaveDue = () => clickWhenReady(`${DETAIL} .detail-title`);

      // Month, Tab, day, Tab, then the year digit by digit (0002, 0020, 0202, then whole).
      const [year, month, day] = dayKey(40).split('-');
      await focusDue();
      await press(app(), [...month!, KEY.tab, ...day!, KEY.tab, ...year!]);
      await new Promise((resolve) => setTimeout(resolve, 800));
      expect(await valueOf(due)).toBe(dayKey(40));
      expect(await saves()).toBe(0);
      await leaveDue();
      await waitFor(
        'the typed date in the service',
        async () => (await serviceTask('prj_ops', task!.id)).dueDate?.slice(0, 10) === dayKey(40),
      );
      await new Promise((resolve) => setTimeout(resolve, 500));
      expect(await saves()).toBe(1);

      // One part cleared and the field left: nothing is saved and the date comes back.
      await focusDue();
      await press(app(), [BACKSPACE]);
      expect(await valueOf(due)).toBe('');
      await leaveDue();
      await new Promise((resolve) => setTimeout(resolve, 800));
      expect(await saves()).toBe(1);
      expect(await valueOf(due)).toBe(dayKey(40));
      expect((await serviceTask('prj_ops', task!.id)).dueDate?.slice(0, 10)).toBe(dayKey(40));
      await clearFaults();
    },
  );

  it(
    'the row menu\'s "Pick a date…" stays open while a date is typed part by part and saves it once when left',
    SLOW,
    async () => {
      const [, , , , , task] = await myPlainTasks('prj_ops');
      await s.api.put(`/tasks/${task!.id}`, { dueDate: dayKey(0) });
      await reload(app());
      const row = `.mw-main li[data-task-id="${task!.id}"]`;
      const field = `${row} .menu-panel input[type="date"]`;
      await waitForElement(app(), row);
      await clickWhenReady(`${row} .row-actions`);
      await waitForElement(app(), field);
      await admin('/faults', {
        method: 'PUT',
        path: `/api/tasks/${task!.id}`,
        delayMs: 1,
        count: 100,
      });
      const saves = async () => 100 - ((await pendingFaults())[0]?.remaining ?? 100);

      const [year, month, day] = dayKey(40).split('-');
      await detailExec(`document.querySelector(arguments[0]).focus(); return true;`, field);
      await press(app(), [...month!, KEY.tab, ...day!, KEY.tab, ...year!]);
      await new Promise((resolve) => setTimeout(resolve, 800));
      expect(await saves()).toBe(0);
      expect(await valueOf(field)).toBe(dayKey(40));

      // Tab out of the year leaves the field: saved once, and the menu closes.
      await press(app(), [KEY.tab]);
      await waitFor(
        'the picked date in the service',
        async () => (await serviceTask('prj_ops', task!.id)).dueDate?.slice(0, 10) === dayKey(40),
      );
      await waitForNoElement(app(), `${row} .menu-panel`);
      await new Promise((resolve) => setTimeout(resolve, 500));
      expect(await saves()).toBe(1);
      await clearFaults();
    },
  );

  it('offline shows everything read-only and offers no new comment', SLOW, async () => {
    const [task] = await myPlainTasks('prj_ops');
    await s.api.put(`/tasks/${task!.id}`, { dueDate: dayKey(0) });
    await reload(app());
    await waitForElement(app(), `.mw-main li[data-task-id="${task!.id}"]`);
    await admin('/faults', { method: '*', path: '/api/*', drop: true, count: 100_000 });
    try {
      await reload(app());
      await waitForText(app(), 'Offline');
      await openTask(task!);
      expect(
        await detailExec<Record<string, unknown>>(
          `const d = document.querySelector('${DETAIL}');
           return {
             title: d.querySelector('.detail-title').readOnly,
             due: d.querySelector('input[type="date"]').readOnly,
             description: d.querySelector('textarea.detail-description').readOnly,
             composer: !!d.querySelector('textarea[aria-label="Add a comment"]'),
             subtaskEntry: !!d.querySelector('.subtask-input'),
             assignButton: !!d.querySelector('.reassign-button'),
             attach: [...d.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Attach'),
           };`,
        ),
      ).toEqual({
        title: true,
        due: true,
        description: true,
        composer: false,
        subtaskEntry: false,
        assignButton: false,
        attach: false,
      });
      await expectNoViolations('offline');
    } finally {
      await clearFaults();
    }
  });
});
