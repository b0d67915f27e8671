// Dana's list of many tasks for the signed-in benchmarks: seeded at the local service, spread
// over the due-date buckets, then signed in and loaded to the end with "Load more tasks".
import { waitFor, type App } from '../e2e/harness.ts';
import { admin, bodyText, click, signIn } from '../e2e/desk.ts';

// The list's page size.
const PAGE = 200;

const dayKey = (n: number) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

/** Open tasks listed, from the sections' counts: a long list draws only the rows in view. */
export const rowCount = (app: App) =>
  app.exec<number>(
    'main',
    `let n = 0;
     for (const h of document.querySelectorAll('.task-section:not(.task-section-completed) h2'))
       n += Number(/· (\\d+)$/.exec(h.textContent)?.[1] ?? 0);
     return n;`,
  );

/** Whether the list offers another page. */
const canLoadMore = (app: App) =>
  app.exec<boolean>('main', `return document.querySelector('.list-more') !== null`);

/** Resets the service and gives Dana `tasks` tasks, overdue to undated, titled `prefix` N. */
export async function seedTasks(tasks: number, prefix: string) {
  await admin('/reset');
  const spread = [-3, 0, 2, 5, 12, null];
  for (const [i, days] of spread.entries()) {
    await admin('/tasks', {
      projectId: 'prj_ops',
      count: Math.ceil(tasks / spread.length),
      titlePrefix: `${prefix} ${i}`,
      assigneeId: 'usr_dana',
      ...(days === null ? {} : { dueDate: dayKey(days) }),
    });
  }
}

/** Signs `app` in and loads `tasks` rows, or as many as the list loads; the open rows listed. */
export async function signInAndLoadAll(
  app: App,
  tasks: number,
  settings: Record<string, unknown> = {},
): Promise<number> {
  await signIn(app, { lastAgentBriefSeenAt: Date.now(), ...settings });
  // The first page in full: an earlier paint of the list may not hold an open row yet.
  const firstPage = Math.floor(Math.min(tasks, PAGE) * 0.9);
  await waitFor('the list', async () => (await rowCount(app)) >= firstPage, 60_000);
  for (let page = 1; page < tasks / PAGE; page++) {
    if (!(await canLoadMore(app))) break;
    const before = await rowCount(app);
    await click(app, 'Load more tasks').catch(async (e: unknown) => {
      const tail = (await bodyText(app)).slice(-400);
      throw new Error(`${String(e)}; ${before} rows; the list ends: ${tail}`);
    });
    await waitFor('more rows', async () => (await rowCount(app)) > before, 60_000);
  }
  return rowCount(app);
}
