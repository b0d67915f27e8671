// The signed-in task list against the local service:
//  1. with 1,000 tasks loaded, completing one task until the list is regrouped and painted,
//     with the PUT's round trip as the page sees it and the time from its answer to that paint;
//     beside it, the frame of a list that only moves by one pixel: what WebKit takes to draw
//     the window anew when most of it moves, with no work of the app's in it;
//  2. process start until the task list is painted from the cache (signed in, the service
//     stopped), beside the first paint of a bare WebKitGTK window.
//
// usage: npx tsx bench/taskList.ts [runs] [tasks]   (defaults 10 and 1000; needs DISPLAY;
// scripts/bench.sh provides one)
// The service listens on BREVORA_E2E_SERVICE_PORT (default 3001).
import { join } from 'node:path';
import type { ChildProcess } from 'node:child_process';
import { APP, ROOT, sleep, waitFor, type App } from '../e2e/harness.ts';
import { endGroup, spawnGroup } from '../e2e/processGroup.ts';
import { Desk, startService } from '../e2e/desk.ts';
import { rowCount, seedTasks, signInAndLoadAll } from './taskListLoad.ts';
import { stats } from './figures.ts';

const runs = Number(process.argv[2] ?? 10);
const TASKS = Number(process.argv[3] ?? 1_000);

/**
 * Notes, in the page, when each PUT through the shell's bridge leaves and when its answer is
 * back: the page's `fetch` of the bridge's `http.fetch` command is wrapped.
 */
const watchPuts = (app: App) =>
  app.exec(
    'main',
    `if (window.__benchPuts) return;
     const puts = (window.__benchPuts = []);
     const send = window.fetch;
     window.fetch = function (input, init) {
       const answer = send.apply(this, arguments);
       if (String(input).endsWith('/http.fetch') && String(init?.body).includes('"method":"PUT"')) {
         const put = { sent: performance.now(), answered: NaN };
         puts.push(put);
         answer.then(() => (put.answered = performance.now()), () => {});
       }
       return answer;
     };`,
  );

interface Completion {
  /** ms from the click until the row is drawn done (or gone from the open rows). */
  marked: number;
  /** ms from the click until the list is drawn regrouped. */
  regrouped: number;
  /** ms from the PUT leaving the page until its answer is back in the page. */
  put: number;
  /** ms from the PUT's answer in the page until the list is drawn regrouped. */
  afterPut: number;
  /** ms from the PUT's answer until the page's DOM holds the regrouped list (before painting). */
  committedAfterPut: number;
}

/** Completes the first open row of the list. */
const completeOne = (app: App) =>
  app.execAsync<Completion>(
    'main',
    `const row = document.querySelector('.task-section:not(.task-section-completed) .task-row');
     const id = row.dataset.taskId;
     const openRow = () =>
       document.querySelector('.task-section:not(.task-section-completed) .task-row[data-task-id="' + id + '"]');
     // A task queued from a frame's callback runs once that frame is painted.
     const painted = () => new Promise((r) => requestAnimationFrame(() => {
       const ch = new MessageChannel();
       ch.port1.onmessage = () => r(performance.now());
       ch.port2.postMessage(0);
     }));
     const until = (done) => new Promise((r) => {
       if (done()) return r();
       const watch = new MutationObserver(() => { if (done()) { watch.disconnect(); r(); } });
       watch.observe(document.body, { childList: true, subtree: true, attributes: true });
     });
     const puts = window.__benchPuts;
     puts.length = 0;
     const t0 = performance.now();
     row.querySelector('[aria-label="Mark done"]').click();
     await until(() => !!openRow()?.querySelector('[aria-label="Mark not done"]') || !openRow());
     let committed = performance.now();
     const marked = (await painted()) - t0;
     // Regrouped in the same drawing when the row left the open rows at once.
     let regrouped = marked;
     if (openRow()) {
       await until(() => !openRow());
       committed = performance.now();
       regrouped = (await painted()) - t0;
     }
     const put = puts[0];
     return {
       marked,
       regrouped,
       put: put.answered - put.sent,
       afterPut: t0 + regrouped - put.answered,
       committedAfterPut: committed - put.answered,
     };`,
  );

/**
 * ms from a frame's start until it is painted, when all that frame does is move the list down
 * by one pixel (or back up): the floor under any change that moves the rows below it.
 */
const movedFrames = (app: App, frames: number) =>
  app.execAsync<number[]>(
    'main',
    `const list = document.querySelector('.task-sections');
     const spacer = document.createElement('div');
     spacer.style.height = '1px';
     const frame = (change) => new Promise((r) => requestAnimationFrame(() => {
       const t = performance.now();
       change();
       const ch = new MessageChannel();
       ch.port1.onmessage = () => r(performance.now() - t);
       ch.port2.postMessage(0);
     }));
     const out = [];
     for (let i = 0; i < ${frames}; i++) {
       out.push(await frame(() => (i % 2 ? spacer.remove() : list.prepend(spacer))));
     }
     spacer.remove();
     return out;`,
  );

async function completionFigures(desk: Desk) {
  await seedTasks(TASKS, 'Bench');
  const app = await desk.start();
  try {
    await signInAndLoadAll(app, TASKS);
    const loaded = await rowCount(app);
    await watchPuts(app);
    const moved = await movedFrames(app, Math.max(2, runs * 2));
    const runsDone: Completion[] = [];
    for (let i = 0; i < runs; i++) {
      runsDone.push(await completeOne(app));
      // The refetch that follows each change is not part of the next one.
      await sleep(1_000);
    }
    const figure = (name: keyof Completion) => runsDone.map((r) => r[name]);
    return {
      loaded,
      moved,
      marked: figure('marked'),
      regrouped: figure('regrouped'),
      put: figure('put'),
      afterPut: figure('afterPut'),
      committedAfterPut: figure('committedAfterPut'),
    };
  } finally {
    // Ended gracefully, so the cached list is on disk for the start-up runs.
    await app.stop();
  }
}

/** Starts `command` `runs` times; ms from spawn to each stderr line in `lines`. */
async function startFigures(
  command: string,
  args: string[],
  env: Record<string, string>,
  lines: string[],
) {
  const out = Object.fromEntries(lines.map((l) => [l, [] as number[]]));
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const child: ChildProcess = spawnGroup(command, args, {
      env: { ...process.env, NO_AT_BRIDGE: '1', ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let err = '';
    const seen = new Map<string, number>();
    child.stderr!.on('data', (chunk) => {
      err += chunk;
      for (const line of lines) {
        if (!seen.has(line) && err.includes(line)) seen.set(line, performance.now() - t0);
      }
    });
    try {
      await waitFor(
        `${lines.join(', ')} from ${command}`,
        () => seen.size === lines.length,
        60_000,
      );
      for (const line of lines) out[line]!.push(seen.get(line)!);
    } catch (e) {
      throw new Error(`${String(e)}\n${err}`);
    } finally {
      await endGroup(child);
    }
  }
  return out;
}

async function main() {
  const svc = await startService(30_000);
  const desk = new Desk();
  await desk.open();
  try {
    const done = await completionFigures(desk);
    await svc.close();

    const cached = await startFigures(APP, [], { ...desk.env, BREVORA_BENCH_FIRST_PAINT: '1' }, [
      'first paint',
      'task list painted',
    ]);
    // Started as the app is (on the desk's session bus, no bus of its own to wait for), and
    // with WebKit's DMA-BUF renderer off, as the app turns it off for itself.
    const bare = await startFigures(
      join(ROOT, 'build/dev/bench/bench_bare_window'),
      [],
      {
        ...desk.env,
        WEBKIT_DISABLE_DMABUF_RENDERER: process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '1',
      },
      ['first paint'],
    );

    console.log(
      `completing one task, ${TASKS} tasks loaded (${done.loaded} open rows listed), ${runs} runs (ms)`,
    );
    console.log(stats('row shows it done', done.marked));
    console.log(stats('list regrouped', done.regrouped));
    console.log(stats('PUT, page to page', done.put));
    console.log(stats('regrouped after PUT', done.afterPut));
    console.log(stats('  of which in the DOM', done.committedAfterPut));
    console.log(stats('frame, list moved by 1 px', done.moved));
    console.log(`process start, signed in, service unreachable, ${runs} runs (ms)`);
    console.log(stats('app first paint', cached['first paint']!));
    console.log(stats('task list from cache', cached['task list painted']!));
    console.log(stats('bare WebKitGTK window', bare['first paint']!));
  } finally {
    await desk.close();
    await svc.close().catch(() => {});
  }
}

main().catch((e: unknown) => {
  console.error(e);
  process.exitCode = 1;
});
