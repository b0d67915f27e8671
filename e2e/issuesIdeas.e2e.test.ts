// Issues and ideas end to end: the real app signed in against the local service, the issue
// list's filters and paging, the issue detail's transitions and stale edits, the log form with
// pasted images, idea capture, AI feedback and promotion, and axe-core with screenshots.
import { describe, expect, it } from 'vitest';
import { waitFor } from './harness';
import {
  admin,
  clearFaults,
  click,
  clickMarked,
  KEY,
  mark,
  pasteFiles,
  PNG_BASE64,
  press,
  reload,
  SERVICE,
  storedSettings,
  typeInto,
  useSignedInDesk,
  waitForElement,
  waitForNoElement,
  waitForText,
} from './signedIn';
import { checkBothThemes, describeViolations } from './views';

const SUITE = 'issues-ideas';
const DETAILS = '.mw-details';

interface ApiIssue {
  id: string;
  title: string;
  status: string;
  updateRevision: number;
}

interface ApiIdea {
  id: string;
  title: string;
  status: string;
  /** The feedback as JSON text. */
  aiFeedback: string | null;
}

interface Feedback {
  critique: string;
  questions?: string[];
  routeReason: string;
}

const s = useSignedInDesk();
const app = () => s.app;
const exec = <T>(script: string, ...args: unknown[]) => app().exec<T>('main', script, ...args);

/** Every issue the service holds, newest revision. */
async function allIssues(): Promise<{ issues: ApiIssue[]; total: number }> {
  return s.api.get('/issues?limit=1000');
}

/** Critical, so it is among the first page however many issues exist. */
async function logIssue(title: string, severity = 'CRITICAL'): Promise<ApiIssue> {
  return s.api.post<ApiIssue>('/issues', {
    title,
    projectId: 'prj_ops',
    type: 'TECHNICAL',
    severity,
  });
}

/** Reloads with `settings` and shows a sidebar tab. */
async function openTab(name: 'Issues' | 'Ideas', settings?: object) {
  await reload(app(), settings);
  await waitForElement(app(), '.sidebar');
  await click(app(), name, '.sidebar', 'main', '.sidebar-label');
}

/** Opens an issue from its row; the detail shows it. */
async function openIssue(title: string) {
  await click(app(), title, '.issue-list', 'main', '.issue-row-title');
  await waitForElement(app(), `${DETAILS} article.issue-detail[aria-label="Issue: ${title}"]`);
}

async function expectNoViolations(name: string, include = ['.mw-main', DETAILS]) {
  const found = await checkBothThemes(app(), SUITE, name, 'main', { include });
  expect(describeViolations([...found.light, ...found.dark])).toBe('');
}

/** A real click on the first element matching `selector`, once it is there. */
async function clickSelector(selector: string) {
  await waitFor(`${selector} to click`, () => mark(app(), selector, null), 10_000, 100);
  await clickMarked(app());
}

const moveButtons = () =>
  exec<string[] | null>(
    `const section = document.querySelector('${DETAILS} .issue-moves');
     return section && [...section.querySelectorAll('.issue-move-buttons button')]
       .map((b) => b.textContent.trim());`,
  );

// Each flow drives the real app through reloads on a shared, busy machine.
const SLOW = { timeout: 300_000 };

describe('issues', () => {
  it(
    'hides a resolved issue under the default filter and counts it, and resets a project filter with no issue',
    SLOW,
    async () => {
      const done = await logIssue('Printer queue jams on Fridays');
      await s.api.post(`/issues/${done.id}/resolve`, {
        resolution: 'New driver',
        status: 'RESOLVED',
      });
      const resolved = (await allIssues()).issues.filter((i) => i.status === 'RESOLVED').length;

      await openTab('Issues', { issueOwnerScope: 'all', issueProjectFilter: 'prj_gone' });
      await waitForElement(app(), '.issue-list');
      await waitFor(
        'the stored project filter to reset',
        async () => (await storedSettings(app())).issueProjectFilter === null,
      );
      expect(
        await exec<string>(`return document.querySelector('.issue-list').innerText`),
      ).not.toContain('Printer queue jams on Fridays');

      await clickSelector('.issues-filters button[title="Filter issues by status"]');
      const counts = await exec<Record<string, string>>(
        `const menu = document.querySelector('[role="group"][aria-label="Filter issues by status"]');
         return Object.fromEntries([...menu.querySelectorAll('.status-filter-entry')].map((e) => [
           e.querySelector('.status-filter-name').textContent,
           e.querySelector('.status-filter-count')?.textContent ?? '',
         ]));`,
      );
      expect(counts.Resolved).toBe(String(resolved));
      // A long list scrolls inside its column; the window's page itself never scrolls.
      expect(
        await exec<boolean>('return document.documentElement.scrollHeight <= window.innerHeight'),
      ).toBe(true);
      await expectNoViolations('issue-list-status-menu');
      await press(app(), [KEY.escape]);

      // The sidebar's project filter floats over the window, out of the sidebar's scroller.
      await clickSelector('.sidebar-projects button[title="Filter projects by status"]');
      const placed = await exec<{ floating: boolean; left: number; right: number; width: number }>(
        `const panel = document.querySelector('[role="group"][aria-label="Filter projects by status"]');
         const button = document.querySelector('.sidebar-projects button[title="Filter projects by status"]');
         const p = panel.getBoundingClientRect();
         return {
           floating: panel.parentElement === document.body,
           left: p.left,
           right: button.getBoundingClientRect().right,
           width: p.width,
         };`,
      );
      expect(placed.floating).toBe(true);
      expect(placed.width).toBe(208);
      expect(placed.left).toBe(Math.max(8, placed.right - 208));
      await expectNoViolations('sidebar-project-status-menu', ['.sidebar', '.menu-panel-float']);
      await press(app(), [KEY.escape]);
    },
  );

  it(
    'offers transitions per status, keeps resolve disabled while the note is blank, and keeps typing through a stale edit',
    SLOW,
    async () => {
      const open = await logIssue('Badge reader rejects new staff');
      const resolved = await logIssue('Coffee machine descaling overdue');
      await s.api.post(`/issues/${resolved.id}/resolve`, {
        resolution: 'Done',
        status: 'RESOLVED',
      });
      const closed = await logIssue('Old VPN profile still offered');
      await s.api.post(`/issues/${closed.id}/resolve`, { resolution: 'Gone', status: 'RESOLVED' });
      const closedNow = await s.api.get<ApiIssue>(`/issues/${closed.id}`);
      await s.api.put(`/issues/${closed.id}`, {
        status: 'CLOSED',
        expectedUpdateRevision: closedNow.updateRevision,
      });
      const wontFix = await logIssue('Fax line unused');
      await s.api.post(`/issues/${wontFix.id}/resolve`, { resolution: 'Keep', status: 'WONT_FIX' });

      await openTab('Issues', { issueOwnerScope: 'all', issueStatusFilter: [] });
      const cases: [string, string[] | null][] = [
        ['Coffee machine descaling overdue', ['Closed', 'Investigating']],
        ['Old VPN profile still offered', null],
        ['Fax line unused', null],
      ];
      for (const [title, moves] of cases) {
        await openIssue(title);
        await waitForText(app(), 'open ');
        expect(await moveButtons(), title).toEqual(moves);
        await click(app(), 'Back', DETAILS);
        await waitForElement(app(), '.issue-list');
      }

      await openIssue('Badge reader rejects new staff');
      await click(app(), 'Investigating', `${DETAILS} .issue-moves`);
      await waitFor(
        'the transition in the service',
        async () => (await s.api.get<ApiIssue>(`/issues/${open.id}`)).status === 'INVESTIGATING',
      );
      await waitFor('the moves of Investigating', async () =>
        ((await moveButtons()) ?? []).includes('Resolved'),
      );
      await click(app(), 'Resolved', `${DETAILS} .issue-move-buttons`);
      await waitForText(app(), 'How was this resolved?');
      const resolveButton = `${DETAILS} .issue-note-actions button.button-primary`;
      const disabled = () =>
        exec<boolean>(`return document.querySelector(arguments[0]).disabled`, resolveButton);
      expect(await disabled()).toBe(true);
      await typeInto(app(), `${DETAILS} #issue-note`, '   ');
      expect(await disabled()).toBe(true);
      await expectNoViolations('issue-detail-resolve');
      await click(app(), 'Cancel', `${DETAILS} .issue-note-actions`);

      // Someone changes the issue meanwhile; the app's copy is stale.
      await s.api.put(`/issues/${open.id}`, { title: 'Badge reader rejects new staff' });
      const typed = 'Fails for badges issued after Monday.';
      const description = `${DETAILS} textarea[aria-label="Issue description"]`;
      await typeInto(app(), description, typed);
      await press(app(), [KEY.tab]);
      const stale = await fetch(`${SERVICE}/api/issues/${open.id}`, {
        method: 'PUT',
        headers: {
          authorization: `Bearer ${s.issued.access_token}`,
          'content-type': 'application/json',
        },
        body: JSON.stringify({ description: 'x', expectedUpdateRevision: 1 }),
      });
      expect(stale.status).toBe(409);
      const message = ((await stale.json()) as { error: string }).error;
      await waitForText(app(), message);
      expect(
        await exec<string>(`return document.querySelector(arguments[0]).value`, description),
      ).toBe(typed);
      expect(
        (await s.api.get<{ description: string | null }>(`/issues/${open.id}`)).description,
      ).toBeNull();
      await expectNoViolations('issue-detail-stale');
    },
  );

  it(
    'logs an issue with two pasted images, names the one that failed, and retries only it',
    SLOW,
    async () => {
      await openTab('Issues', { issueOwnerScope: 'all' });
      await click(app(), 'Log an issue', '.issues-head');
      await waitForElement(app(), `${DETAILS} article.issue-log`);
      const title = 'Projector flickers in room B';
      await typeInto(app(), `${DETAILS} input[aria-label="Issue title"]`, title);
      await pasteFiles(app(), `${DETAILS} .issue-log-form textarea`, [
        { name: 'flicker.png', base64: PNG_BASE64 },
        { name: 'cable.png', base64: PNG_BASE64 },
      ]);
      await waitForText(app(), 'cable.png');
      await expectNoViolations('log-form');

      // The first upload fails once.
      await admin('/faults', { method: 'POST', path: '/api/issues/*', status: 500 });
      await click(app(), 'Log issue', `${DETAILS} .issue-log-actions`);
      await waitForText(
        app(),
        'The issue was created, but flicker.png did not attach. Log issue again to retry them.',
      );
      const logged = () => allIssues().then((all) => all.issues.filter((i) => i.title === title));
      expect(await logged()).toHaveLength(1);
      const [issue] = await logged();
      const names = async () =>
        (await s.api.get<{ fileName: string }[]>(`/issues/${issue!.id}/attachments`))
          .map((a) => a.fileName)
          .sort();
      expect(await names()).toEqual(['cable.png']);

      await click(app(), 'Log issue', `${DETAILS} .issue-log-actions`);
      await waitForElement(
        app(),
        `${DETAILS} article.issue-detail[aria-label="Issue: ${title}"]`,
        40_000,
      );
      expect(await names()).toEqual(['cable.png', 'flicker.png']);
      expect(await logged()).toHaveLength(1);
      await waitForText(app(), 'flicker.png');
      await expectNoViolations('issue-detail');
      await clearFaults();
    },
  );
  it('offers "Load more (500 of N)" past 500 issues and raises the limit', SLOW, async () => {
    const have = (await allIssues()).total;
    const missing = 520 - have;
    for (let i = 0; i < missing; i += 20) {
      await Promise.all(
        Array.from({ length: Math.min(20, missing - i) }, (_, k) =>
          logIssue(`Bulk issue ${i + k + 1}`, 'LOW'),
        ),
      );
    }
    const total = (await allIssues()).total;
    expect(total).toBeGreaterThan(500);

    await openTab('Issues', { issueOwnerScope: 'all', issueStatusFilter: [] });
    await waitForText(app(), `Load more (500 of ${total})`, 'main', 40_000);
    expect(await exec<string>(`return document.querySelector('.issues-count').textContent`)).toBe(
      '500',
    );
    await click(app(), `Load more (500 of ${total})`, '.issues-view');
    await waitFor(
      `all ${total} issues loaded`,
      async () =>
        (await exec<string>(`return document.querySelector('.issues-count').textContent`)) ===
        String(total),
      60_000,
      250,
    );
    await waitForNoElement(app(), '.issues-more');
  });
});

describe('ideas', () => {
  it(
    'adds NEW to a filter showing only Exploring on capture, shows AI feedback, and promotes to a task',
    SLOW,
    async () => {
      await openTab('Ideas', { ideaStatusFilter: ['EXPLORING'] });
      await waitForElement(app(), 'input[aria-label="Capture an idea"]');
      const title = 'Lend spare laptops to interns';
      await typeInto(app(), 'input[aria-label="Capture an idea"]', `${title}${KEY.enter}`);
      await waitFor(
        'NEW in the stored filter',
        async () =>
          JSON.stringify((await storedSettings(app())).ideaStatusFilter) ===
          JSON.stringify(['NEW', 'EXPLORING']),
      );
      await waitForText(app(), title);
      await expectNoViolations('ideas-list');

      await click(app(), title, '.idea-list', 'main', '.idea-row-title');
      await waitForElement(app(), `${DETAILS} article[aria-label="Idea: ${title}"]`);
      await click(app(), 'Get AI feedback', DETAILS);
      await waitForText(app(), 'Suggests ', 'main', 60_000);
      const ideas = await s.api.get<ApiIdea[]>('/ideas');
      const idea = ideas.find((i) => i.title === title)!;
      const feedback = JSON.parse(idea.aiFeedback!) as Feedback;
      const shown = await exec<string>(`return document.querySelector('${DETAILS}').innerText`);
      expect(shown).toContain(feedback.critique);
      for (const q of feedback.questions ?? []) expect(shown).toContain(q);
      expect(
        await exec<string>(`return document.querySelector('${DETAILS} .idea-route').textContent`),
      ).toContain(feedback.routeReason);
      await expectNoViolations('idea-detail');

      await clickSelector(`${DETAILS} .chooser-button`);
      await typeInto(app(), 'input[aria-label="Search projects"]', `Team operations${KEY.enter}`);
      await click(app(), 'Promote to task', DETAILS);
      await waitForText(app(), `"${title}" is now a task. It has left your ideas.`);
      const tasks = await s.api.get<{ data: { title: string }[] }>(
        '/tasks?projectId=prj_ops&limit=500',
      );
      expect(tasks.data.filter((t) => t.title === title)).toHaveLength(1);
      expect(await mark(app(), 'button', 'Dismiss', '.ideas-notice')).toBe(true);
    },
  );
});
