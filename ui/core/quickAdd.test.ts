// @vitest-environment node
import { addDays } from './dateKeys';
import { normalizeProject } from './records';
import { httpError, noTokenError, timeoutError } from './serviceError';
import {
  addedLinesText,
  addFailureText,
  aiFallbackNotice,
  chooseTarget,
  mergeAiParse,
  parseQuickAdd,
  pasteOffer,
  pushRecentProject,
  settleAiParse,
  splitPastedLines,
} from './quickAdd';

const FRIDAY = '2026-03-27';
const TODAY = FRIDAY;
const TOMORROW = addDays(TODAY, 1);

const project = (id: string, name: string, status = 'ACTIVE') =>
  normalizeProject({ id, name, status });
const PROJECTS = [project('ux', 'UX'), project('web', 'Website'), project('ops', 'Operations')];

describe('parseQuickAdd', () => {
  it.each([
    [
      'Call the bank tomorrow urgent',
      { title: 'Call the bank', dueDate: TOMORROW, priority: 'CRITICAL' },
    ],
    ['p1 fix login !!', { title: 'Fix login', priority: 'HIGH' }],
    ['Ship it !!!', { title: 'Ship it', priority: 'CRITICAL' }],
    ['ASAP: renew passport', { title: 'Renew passport', priority: 'CRITICAL' }],
    ['Review budget high-priority', { title: 'Review budget', priority: 'HIGH' }],
    ['Review budget high  prio', { title: 'Review budget', priority: 'HIGH' }],
    ['important: sign the lease', { title: 'Sign the lease', priority: 'HIGH' }],
    ['Clean garage low priority', { title: 'Clean garage', priority: 'LOW' }],
    ['Read a novel someday', { title: 'Read a novel', priority: 'LOW' }],
    ['Tidy whenever', { title: 'Tidy', priority: 'LOW' }],
    // only the first rule counts, and only its first occurrence goes
    ['urgent urgent call', { title: 'Urgent call', priority: 'CRITICAL' }],
    ['asap or !!! now', { title: 'Or !!! now', priority: 'CRITICAL' }],
    // whole words only
    ['Read urgently', { title: 'Read urgently', priority: undefined }],
    ['Fix p10 bug', { title: 'Fix p10 bug', priority: undefined }],
    ['highway cleanup', { title: 'Highway cleanup', priority: undefined }],
    [
      'Lowercase the priority names',
      { title: 'Lowercase the priority names', priority: undefined },
    ],
  ])('priority of %j', (text, want) => {
    const got = parseQuickAdd(text, [], TODAY);
    expect(got.title).toBe(want.title);
    expect(got.priority).toBe(want.priority);
    expect(got.description).toBeUndefined();
  });

  it.each([
    ['Pay rent today', 'Pay rent', TODAY],
    ['Call mum TONIGHT', 'Call mum', TODAY],
    ['Buy milk tomorrow', 'Buy milk', TOMORROW],
    ['Plan trip next week', 'Plan trip', addDays(TODAY, 7)],
    ['Plan trip next\t week', 'Plan trip', addDays(TODAY, 7)],
    ['Plan trip this week', 'Plan trip this week', undefined],
    ['Renew in 3 days', 'Renew', addDays(TODAY, 3)],
    ['Renew in 1 day', 'Renew', addDays(TODAY, 1)],
    ['Check in 0 days', 'Check', TODAY],
    ['Check in 365 days', 'Check', addDays(TODAY, 365)],
    ['Check in 1000 days', 'Check in 1000 days', undefined],
    ['Send invoice today or tomorrow', 'Send invoice or tomorrow', TODAY],
    ['Todays list', 'Todays list', undefined],
  ])('due date of %j', (text, title, due) => {
    const got = parseQuickAdd(text, [], TODAY);
    expect(got.title).toBe(title);
    expect(got.dueDate).toBe(due);
  });

  // Today is a Friday: weekdays count from tomorrow, so Friday itself is a week ahead.
  it.each([
    ['saturday', 1],
    ['Sunday', 2],
    ['monday', 3],
    ['thursday', 6],
    ['friday', 7],
    ['next friday', 7],
    ['next saturday', 1],
  ])('Report on %s from a Friday', (day, ahead) => {
    const got = parseQuickAdd(`Report on ${day}`, [], FRIDAY);
    expect(got).toMatchObject({ title: 'Report on', dueDate: addDays(FRIDAY, ahead) });
  });

  it.each([
    ['2026-12-31', 'friday', '2027-01-01'],
    ['2026-02-28', 'sunday', '2026-03-01'],
    ['2026-03-29', 'sunday', '2026-04-05'],
  ])('from %s, %s is %s', (today, day, due) => {
    expect(parseQuickAdd(`Call ${day}`, [], today).dueDate).toBe(due);
  });

  it.each([
    ['update website copy', { title: 'Update website copy', suggestedProjectId: 'web' }],
    ['UX review', { title: 'UX review', suggestedProjectId: undefined }],
    [
      'Operations and website sync',
      { title: 'Operations and website sync', suggestedProjectId: 'web' },
    ],
    ['nothing named', { title: 'Nothing named', suggestedProjectId: undefined }],
  ])('project of %j', (text, want) => {
    const got = parseQuickAdd(text, PROJECTS, TODAY);
    expect(got.title).toBe(want.title);
    expect(got.suggestedProjectId).toBe(want.suggestedProjectId);
  });

  it.each([
    ['tomorrow', { title: 'tomorrow', dueDate: TOMORROW }],
    ['urgent!!', { title: 'urgent!!', priority: 'CRITICAL' }],
    ['  - draft;  the   memo: ', { title: 'Draft; the memo' }],
    ['éclair order', { title: 'Éclair order' }],
    ['', { title: '' }],
  ])('title of %j', (text, want) => {
    expect(parseQuickAdd(text, [], TODAY)).toMatchObject(want);
  });
});

describe('paste splitting', () => {
  it.each([
    ['- a\n- b\n- c', ['a', 'b', 'c']],
    ['* one\r\n• two\r\n  3. three\n4) four', ['one', 'two', 'three', 'four']],
    ['a\n\n   \nb', ['a', 'b']],
    ['-no space\n2.5 kg flour', ['-no space', '2.5 kg flour']],
    ['only one line', ['only one line']],
  ])('splits %j', (pasted, lines) => {
    expect(splitPastedLines(pasted)).toEqual(lines);
  });

  it('offers at most 50 lines and nothing for one line', () => {
    const sixty = Array.from({ length: 60 }, (_, i) => `- task ${i + 1}`).join('\n');
    expect(pasteOffer(sixty)).toHaveLength(50);
    expect(pasteOffer(sixty)?.[49]).toBe('task 50');
    expect(pasteOffer('- a\n\n')).toBeNull();
    expect(pasteOffer('\n \n')).toBeNull();
  });

  it.each([
    [1, 'Added “1 task”'],
    [3, 'Added “3 tasks”'],
  ])('reports %i added lines', (n, text) => expect(addedLinesText(n)).toBe(text));
});

describe('mergeAiParse', () => {
  const own = parseQuickAdd('Call the bank tomorrow urgent website', PROJECTS, TODAY);

  it('ignores an answer holding only a title', () => {
    expect(mergeAiParse(own, { title: 'Something else' }, PROJECTS)).toEqual({
      parse: own,
      fromAi: false,
    });
  });

  it('takes the fields the answer has over the own parse', () => {
    const got = mergeAiParse(
      own,
      { title: '  Ring the bank ', priority: 'MEDIUM', description: 'About the loan' },
      PROJECTS,
    );
    expect(got).toEqual({
      fromAi: true,
      parse: {
        title: 'Ring the bank',
        dueDate: TOMORROW,
        priority: 'MEDIUM',
        description: 'About the loan',
        suggestedProjectId: 'web',
      },
    });
  });

  it.each([
    ['a listed project', 'ops', 'ops'],
    ['an unknown project', 'gone', 'web'],
  ])('takes the suggestion of %s only', (_, suggested, want) => {
    const got = mergeAiParse(own, { title: ' ', suggestedProjectId: suggested }, PROJECTS);
    expect(got.fromAi).toBe(true);
    expect(got.parse.title).toBe(own.title);
    expect(got.parse.suggestedProjectId).toBe(want);
  });
});

describe('settleAiParse', () => {
  const own = parseQuickAdd('Call the bank tomorrow', PROJECTS, TODAY);
  const answer = { answer: { title: 'Ring the bank', priority: 'HIGH' as const } };
  const failure = { failure: { status: 0, code: 'TIMEOUT', message: 'x' } };
  it.each([
    [
      'an answer for the text as it still is',
      3,
      3,
      answer,
      { parse: { ...own, title: 'Ring the bank', priority: 'HIGH' }, fromAi: true, notice: null },
    ],
    [
      'a failure for the text as it still is',
      3,
      3,
      failure,
      {
        parse: own,
        fromAi: false,
        notice: 'The AI took too long to answer. Showing basic parse.',
      },
    ],
    // Typed, cleared or added meanwhile: the late end leaves nothing behind.
    ['an answer after an edit', 3, 4, answer, null],
    ['a failure after an edit', 3, 9, failure, null],
  ] as const)('%s', (_, asked, now, end, want) => {
    expect(settleAiParse(asked, now, own, end, PROJECTS)).toEqual(want);
  });
});

describe('aiFallbackNotice', () => {
  it.each([
    [{ status: 402, code: 'aiQuotaExceeded', message: 'x' }, "You're out of AI tokens"],
    [{ status: 429, code: 'aiQuotaExceeded', message: 'x' }, "You're out of AI tokens"],
    [{ status: 402, code: null, message: 'x' }, "You're out of AI tokens"],
    [
      { status: 403, code: 'AI_ENDPOINT_DISABLED', message: 'x' },
      'AI task parsing is switched off for your organization',
    ],
    [
      { status: 403, code: 'AI_DISABLED_FOR_TENANT', message: 'x' },
      'AI task parsing is switched off for your organization',
    ],
    [{ status: 0, code: 'TIMEOUT', message: 'x' }, 'The AI took too long to answer'],
    [{ status: 0, code: null, message: 'x' }, "Couldn't reach Brevora"],
    ['Load failed', "Couldn't reach Brevora"],
    [{ status: 503, code: null, message: 'x' }, 'AI is unavailable (HTTP 503)'],
    [{ status: 500, code: 'MODEL_DOWN', message: 'x' }, 'AI is unavailable (HTTP 500 MODEL_DOWN)'],
  ])('explains %j', (failure, reason) => {
    expect(aiFallbackNotice(failure)).toBe(`${reason}. Showing basic parse.`);
  });
});

describe('addFailureText', () => {
  it.each([
    [httpError(400, '{"error":"Title is too long."}'), false, 'Title is too long.'],
    [
      httpError(500, '{"error":"Injected failure (HTTP 500)."}'),
      false,
      'Something went wrong on the server. Please try again in a moment.',
    ],
    [noTokenError(), false, 'Your session expired. Sign in again to continue.'],
    [timeoutError(), true, 'The request timed out. Please check your connection and try again.'],
    [
      new TypeError('curl: (7) Failed to connect to 127.0.0.1 port 3001'),
      false,
      'Connection error. Please check your network and try again.',
    ],
    [
      { status: 403, code: null, message: '' },
      true,
      'You do not have permission to add those tasks.',
    ],
    // Not from the service: the failure's own message, the add's sentence only without one.
    [new Error('Pick a project that is still open.'), false, 'Pick a project that is still open.'],
    [new Error('Service down'), true, 'Service down'],
    ['Quota reached for today', false, 'Quota reached for today'],
    [new Error(''), false, 'Could not add that task.'],
    [{}, false, 'Could not add that task.'],
    [undefined, true, 'Could not add all tasks.'],
  ])('words %j (pasted: %s)', (failure, pasted, text) => {
    expect(addFailureText(failure, pasted)).toBe(text);
  });
});

describe('chooseTarget', () => {
  const parse = (suggestedProjectId?: string) => ({ title: 't', suggestedProjectId });
  const listed = [project('a', 'Alpha'), project('b', 'Beta'), project('c', 'Gamma', 'COMPLETED')];

  it.each([
    ['the chosen project wins', 'b', 'a', parse('a'), 'b', false],
    ['a default project beats the text', 'a', 'a', parse('b'), 'a', false],
    ['without a default the text picks', null, null, parse('b'), 'b', true],
    ['without anything the first offered', null, null, null, 'a', false],
    ['the default when nothing is chosen', null, 'b', null, 'b', false],
    ['the text naming the default still shows auto', 'b', 'b', parse('b'), 'b', true],
  ] as const)('%s', (_, chosenId, defaultId, p, targetId, auto) => {
    const got = chooseTarget({ projects: listed, chosenId, defaultId, parse: p });
    expect(got.targetId).toBe(targetId);
    expect(got.auto).toBe(auto);
    expect(got.unlisted).toBe(false);
  });

  it('offers open projects plus a closed chosen one', () => {
    expect(
      chooseTarget({ projects: listed, chosenId: null, defaultId: null, parse: null }).offered.map(
        (p) => p.id,
      ),
    ).toEqual(['a', 'b']);
    const closed = chooseTarget({ projects: listed, chosenId: 'c', defaultId: null, parse: null });
    expect(closed.offered.map((p) => p.id)).toEqual(['a', 'b', 'c']);
    expect(closed.unlisted).toBe(false);
  });

  it('flags a remembered default that is no longer listed', () => {
    const got = chooseTarget({
      projects: listed,
      chosenId: 'gone',
      defaultId: 'gone',
      parse: null,
    });
    expect(got).toMatchObject({ targetId: 'gone', unlisted: true });
    expect(
      chooseTarget({ projects: [], chosenId: null, defaultId: null, parse: null }),
    ).toMatchObject({
      targetId: null,
      unlisted: false,
    });
  });
});

describe('pushRecentProject', () => {
  it.each([
    [[], 'a', ['a']],
    [['b', 'a', 'c'], 'a', ['a', 'b', 'c']],
    [['1', '2', '3', '4', '5', '6'], 'x', ['x', '1', '2', '3', '4', '5']],
  ])('%j after %s', (recent, id, want) => expect(pushRecentProject(recent, id)).toEqual(want));
});
