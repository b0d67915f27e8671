import { describe, expect, it } from 'vitest';
import { parseTaskText } from '../src/api/ai.js';
import { cleanFileName } from '../src/api/attachments.js';
import { findMentions } from '../src/api/comments.js';
import { nextOccurrence } from '../src/api/tasks.js';

// 2026-12-16 is a Wednesday.
const TODAY = '2026-12-16';
const PROJECTS = [
  { id: 'p1', name: 'Website relaunch' },
  { id: 'p2', name: 'Mobile app 2.0' },
];

describe('parsing a task line', () => {
  it.each([
    [
      'Call the supplier tomorrow urgent',
      { title: 'Call the supplier', dueDate: '2026-12-17', priority: 'CRITICAL' },
    ],
    ['Send invoice today', { title: 'Send invoice', dueDate: TODAY }],
    ['Pay rent on friday', { title: 'Pay rent', dueDate: '2026-12-18' }],
    ['Standup notes wednesday', { title: 'Standup notes', dueDate: '2026-12-23' }],
    ['Plan retro next week', { title: 'Plan retro', dueDate: '2026-12-21' }],
    ['Wrap up by end of week', { title: 'Wrap up', dueDate: '2026-12-18' }],
    ['Order cake dec 24', { title: 'Order cake', dueDate: '2026-12-24' }],
    ['Renew domain 3 jan', { title: 'Renew domain', dueDate: '2027-01-03' }],
    ['File taxes 2027-04-30 p2', { title: 'File taxes', dueDate: '2027-04-30', priority: 'HIGH' }],
    ['Review 3 reports', { title: 'Review 3 reports' }],
    ['Fix banner #website', { title: 'Fix banner', suggestedProjectId: 'p1' }],
    [
      'Test login for Mobile app 2.0 low priority',
      { title: 'Test login', suggestedProjectId: 'p2', priority: 'LOW' },
    ],
    ['Ship it #unknown', { title: 'Ship it #unknown' }],
    [
      'Write brief\nInclude the budget table',
      { title: 'Write brief', description: 'Include the budget table' },
    ],
    ['Feb 30 party', { title: 'Feb 30 party' }],
  ])('%s', (text, want) => {
    const got = parseTaskText(text, TODAY, PROJECTS);
    expect(got).toEqual(want);
  });
});

describe('next occurrence of a recurring task', () => {
  it.each([
    ['FREQ=WEEKLY;BYDAY=FR', '2026-12-18', '2026-12-25'],
    ['FREQ=DAILY', '2026-12-31', '2027-01-01'],
    ['FREQ=WEEKLY;INTERVAL=2', '2026-12-18', '2027-01-01'],
    ['FREQ=MONTHLY;BYMONTHDAY=31', '2027-01-31', '2027-02-28'],
    ['FREQ=MONTHLY', '2026-12-15', '2027-01-15'],
  ])('%s after %s is %s', (rule, due, next) => {
    expect(nextOccurrence(rule, due)).toBe(next);
  });
});

describe('mentions', () => {
  const members = [
    { id: 'a', name: 'Ann' },
    { id: 'ab', name: 'Ann Berg' },
    { id: 'q', name: 'Quill' },
  ];
  it.each([
    ['Hi @Ann Berg!', ['ab']],
    ['Hi @ann and @QUILL', ['a', 'q']],
    ['mail ann@Quill.test', []],
    ['@Annette hello', []],
    ['@Quill, @Quill again', ['q']],
  ])('%s', (text, ids) => {
    expect(findMentions(text, members).map((m) => m.id)).toEqual(ids);
  });
});

describe('attachment file names', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../etc/passwd', 'passwd'],
    ['C:\\Users\\me\\a "b".png', 'a b.png'],
    ['line\r\nbreak.txt', 'linebreak.txt'],
    ['..', 'file'],
    ['', 'file'],
  ])('%j becomes %j', (name, want) => {
    expect(cleanFileName(name)).toBe(want);
  });
});
