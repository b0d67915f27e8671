// A user with 5,000 tasks: the list loads as many as it offers and keeps only the rows near the
// view in the page. J and K still walk the whole list, the focus stays where it was, and the
// middle of the list reads well in both themes. Hidden to the tray and shown, a loaded list comes
// back as it was.
import { describe, expect, it } from 'vitest';
import { rowCount, seedTasks, signInAndLoadAll } from '../bench/taskListLoad';
import type { App } from './harness';
import { sleep, waitFor } from './harness';
import { press, useDeskPerTest } from './signedIn';
import { checkBothThemes, describeViolations } from './views';

const TASKS = 5_000;

let app: App | undefined;

const desk = useDeskPerTest(async () => {
  await app?.stop();
  app = undefined;
});

/** The selected row: its section, its place there, and whether it is inside the visible box. */
const selection = (a: App) =>
  a.exec<{ section: string; pos: number; size: number; visible: boolean } | null>(
    'main',
    `const row = document.querySelector('.task-row-selected');
     if (!row) return null;
     const box = row.closest('.mw-view').getBoundingClientRect();
     const r = row.getBoundingClientRect();
     return {
       section: row.closest('section').getAttribute('aria-label'),
       pos: Number(row.getAttribute('aria-posinset')),
       size: Number(row.getAttribute('aria-setsize')),
       visible: r.top >= box.top - 1 && r.bottom <= box.bottom + 1,
     };`,
  );

const drawnRows = (a: App) =>
  a.exec<number>('main', 'return document.querySelectorAll(".task-row").length');

describe('a list of 5,000 tasks', () => {
  it(
    'J walks past the rows in the page, the focus stays, and the middle reads well',
    { timeout: 900_000 },
    async () => {
      await seedTasks(TASKS, 'Long');
      app = await desk().start();
      await app.setWindowSize('main', 1200, 800);
      const listed = await signInAndLoadAll(app, TASKS);
      expect(listed).toBeGreaterThan(900);
      const drawn = await drawnRows(app);
      expect(drawn).toBeLessThan(listed / 4);

      // Focus on the first row's done toggle; then J well past the rows first drawn.
      await app.exec(
        'main',
        `document.querySelector('.task-row [aria-label="Mark done"]').focus();`,
      );
      const steps = drawn + 40;
      await press(app, Array(steps).fill('j'));
      await waitFor('the selection to arrive', async () => (await selection(app!))?.pos === steps);
      const selected = (await selection(app))!;
      expect(selected).toMatchObject({ section: 'Overdue', pos: steps, visible: true });
      expect(selected.size).toBeGreaterThan(steps);
      const focus = await app.exec<{ connected: boolean; label: string | null }>(
        'main',
        `const f = document.activeElement;
         return { connected: f.isConnected, label: f.getAttribute('aria-label') };`,
      );
      expect(focus).toEqual({ connected: true, label: 'Mark done' });
      await press(app, ['k']);
      await waitFor('K back one', async () => (await selection(app!))?.pos === steps - 1);

      // The middle of the list: rows drawn there in order, then axe and a picture of it.
      const middle = await app.execAsync<{ ids: string[]; rows: number }>(
        'main',
        `const box = document.querySelector('.mw-view');
         box.scrollTop = (box.scrollHeight - box.clientHeight) / 2;
         await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
         await new Promise((r) => setTimeout(r, 300));
         const top = box.getBoundingClientRect().top;
         const shown = [...document.querySelectorAll('.task-row')].filter((row) => {
           const r = row.getBoundingClientRect();
           return r.bottom > top && r.top < top + box.clientHeight;
         });
         return { ids: shown.map((r) => r.dataset.taskId), rows: shown.length };`,
      );
      expect(middle.rows).toBeGreaterThan(5);
      expect(await rowCount(app)).toBe(listed);
      const found = await checkBothThemes(app, 'task-list-long', 'middle');
      expect(describeViolations([...found.light, ...found.dark])).toBe('');
    },
  );
});

describe('hidden to the tray and shown again', () => {
  it(
    'the list comes back with its rows, selection, focus and scroll',
    { timeout: 300_000 },
    async () => {
      await seedTasks(300, 'Tray');
      app = await desk().start();
      await app.setWindowSize('main', 1200, 800);
      const listed = await signInAndLoadAll(app, 300);
      await app.exec(
        'main',
        `document.querySelector('.task-row [aria-label="Mark done"]').focus();`,
      );
      await press(app, Array(25).fill('j'));
      await waitFor('the selection to arrive', async () => (await selection(app!))?.pos === 25);
      const state = () =>
        app!.exec<{ top: number; focus: string | null; rows: number }>(
          'main',
          `return {
           top: document.querySelector('.mw-view').scrollTop,
           focus: document.activeElement.closest('.task-row')?.dataset.taskId ?? null,
           rows: document.querySelectorAll('.task-row').length,
         };`,
        );
      const before = await state();
      expect(before.top).toBeGreaterThan(0);
      expect(before.focus).not.toBeNull();

      await app.invoke('main', 'window.hide');
      await waitFor('main to hide', () => !app!.isViewable('main'));
      // Hidden a while: the web process has dropped its cache and throttled the page.
      await sleep(2_000);
      await app.invoke('main', 'window.show');
      await waitFor('main to show', () => app!.isViewable('main'));

      expect(await rowCount(app)).toBe(listed);
      expect(await selection(app)).toMatchObject({ section: 'Overdue', pos: 25, visible: true });
      expect(await state()).toEqual(before);
      // The keys still walk from where the selection was.
      await press(app, ['j']);
      await waitFor('J once more', async () => (await selection(app!))?.pos === 26);
    },
  );
});
