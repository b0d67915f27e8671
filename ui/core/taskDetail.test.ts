// @vitest-environment node
import type { Person, TaskStatus } from './records';
import {
  assignableMembers,
  descriptionToSave,
  dueLabel,
  isAgentTask,
  menuPlacement,
  shouldLoadSubtasks,
  sourceLine,
  statusText,
  subtaskHeading,
  titleEdit,
} from './taskDetail';

const TODAY = '2026-03-10';

describe('dueLabel', () => {
  it.each<[string, TaskStatus, string, boolean]>([
    ['2026-03-10', 'TODO', 'Today', false],
    ['2026-03-11', 'TODO', 'Tomorrow', false],
    ['2026-03-09', 'TODO', 'Yesterday', true],
    ['2026-03-09', 'DONE', 'Yesterday', false],
    ['2026-03-12', 'IN_PROGRESS', 'in 2 days', false],
    ['2026-04-09', 'TODO', 'in 30 days', false],
    ['2026-04-10', 'TODO', 'Apr 10', false],
    ['2026-03-08', 'BLOCKED', '2 days overdue', true],
    ['2026-02-08', 'TODO', '30 days overdue', true],
    ['2026-02-07', 'TODO', 'Feb 7', true],
    ['2026-02-07', 'DONE', 'Feb 7', false],
    // Across the spring daylight-saving change the days stay whole.
    ['2026-03-31', 'TODO', 'in 21 days', false],
  ])('%s (%s) reads %j, red %s', (due, status, text, overdue) => {
    expect(dueLabel(due, TODAY, status, 'en-US')).toEqual({ text, overdue });
  });

  it.each([null, '', 'soon'])('gives no label for %j', (due) => {
    expect(dueLabel(due, TODAY, 'TODO', 'en-US')).toBeNull();
  });
});

describe('statusText', () => {
  it.each([
    ['IN_PROGRESS', 'In progress'],
    ['TODO', 'Todo'],
    ['DONE', 'Done'],
    ['REVIEW', 'Review'],
  ])('%s reads %j', (status, want) => expect(statusText(status)).toBe(want));
});

describe('sourceLine', () => {
  it.each([
    ['https://example.com/a/b?c=d', { kind: 'link', host: 'example.com' }],
    ['http://intranet.local:8080/page', { kind: 'link', host: 'intranet.local' }],
    ['chrome://settings', { kind: 'restricted' }],
    ['about:blank', { kind: 'restricted' }],
    ['file:///home/me/notes.txt', { kind: 'restricted' }],
    ['not a url', { kind: 'restricted' }],
  ])('%s', (url, want) => expect(sourceLine(url)).toMatchObject(want));

  it('keeps the full URL as the link target', () => {
    expect(sourceLine('https://example.com/x#y')).toEqual({
      kind: 'link',
      href: 'https://example.com/x#y',
      host: 'example.com',
    });
  });

  it.each([null, ''])('shows nothing for %j', (url) => expect(sourceLine(url)).toBeNull());
});

describe('subtaskHeading', () => {
  const st = (...s: TaskStatus[]) => s.map((status) => ({ status }));
  it.each([
    [st(), 'Subtasks'],
    [st('DONE', 'DONE', 'TODO', 'IN_PROGRESS', 'BLOCKED'), 'Subtasks (3/5)'],
    [st('DONE'), 'Subtasks (0/1)'],
  ])('%j reads %j', (subtasks, want) => expect(subtaskHeading(subtasks)).toBe(want));

  it.each([
    [{ hasSubtasks: true }, false, true],
    [{ hasSubtasks: false }, false, false],
    [{}, false, false],
    [{}, true, true],
  ])('subtasks of %j load (added here %s): %s', (task, added, want) => {
    expect(shouldLoadSubtasks(task, added)).toBe(want);
  });
});

const person = (id: string, name: string, isAgentPersona = false): Person => ({
  id,
  name,
  email: `${id}@example.com`,
  isAgentPersona,
});

describe('assignableMembers', () => {
  it('puts agents after the members, skipping those already members', () => {
    const members = [person('u1', 'Ann Lee'), person('a1', 'Builder', true)];
    const agents = [
      { id: 'a1', name: 'Builder' },
      { id: 'a2', name: 'Scout' },
      { id: 'a2', name: 'Scout' },
    ];
    expect(assignableMembers(members, agents)).toEqual([
      members[0],
      members[1],
      { id: 'a2', name: 'Scout', email: '', isAgentPersona: true },
    ]);
  });
});

describe('isAgentTask', () => {
  const assignable = [person('u1', 'Ann'), person('a1', 'Scout', true)];
  it.each<['mine' | 'agent', string | undefined, boolean]>([
    ['agent', undefined, true],
    ['mine', 'a1', true],
    ['mine', 'u1', false],
    ['mine', undefined, false],
    ['mine', 'gone', false],
  ])('source %s, assignee %s: %s', (source, id, want) => {
    const task = { assignee: id ? { id, name: '' } : undefined };
    expect(isAgentTask(source, task, assignable)).toBe(want);
  });
});

describe('titleEdit', () => {
  it.each([
    ['', 'Pay rent', { text: 'Pay rent', save: null }],
    ['   ', 'Pay rent', { text: 'Pay rent', save: null }],
    ['  Pay rent ', 'Pay rent', { text: 'Pay rent', save: null }],
    [' Pay the rent ', 'Pay rent', { text: 'Pay the rent', save: 'Pay the rent' }],
  ])('%j over %j', (text, current, want) => expect(titleEdit(text, current)).toEqual(want));
});

describe('descriptionToSave', () => {
  it.each([
    ['', 'old', null],
    ['old', 'old', null],
    ['new', 'old', 'new'],
    ['new', null, 'new'],
    ['', null, null],
  ])('%j over %j saves %j', (text, current, want) => {
    expect(descriptionToSave(text, current)).toBe(want);
  });
});

describe('menuPlacement', () => {
  const big = { width: 1000, height: 800 };
  const short = { width: 1000, height: 300 };
  it.each([
    ['room right and below', { left: 100, top: 100, bottom: 130 }, big, false, false],
    ['too close to the right edge', { left: 769, top: 100, bottom: 130 }, big, true, false],
    ['just fits on the right', { left: 768, top: 100, bottom: 130 }, big, false, false],
    ['little room below, more above', { left: 100, top: 560, bottom: 590 }, big, false, true],
    ['little room below, less above', { left: 100, top: 100, bottom: 130 }, short, false, false],
  ])('%s', (_name, button, viewport, alignRight, upward) => {
    expect(menuPlacement(button, viewport)).toEqual({ alignRight, upward });
  });
});
