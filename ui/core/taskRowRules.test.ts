// @vitest-environment node
import { defaultSettings } from './settings';
import {
  completeConfirmMessage,
  deleteConfirmMessage,
  dueText,
  showsMetaLine,
} from './taskRowRules';

const TODAY = '2026-03-25';
const ALL = defaultSettings().taskFields;
const NONE = { project: false, priority: false, dueDate: false, subtasks: false, parent: false };

describe('dueText', () => {
  it.each([
    [TODAY, 'Today', false],
    ['2026-03-26', 'Mar 26', false],
    ['2026-03-20', 'Due Mar 20', true],
    ['2026-03-25T23:00:00-05:00', 'Today', false],
    [null, '', false],
  ])('%s reads %j', (due, text, overdue) => {
    expect(dueText(due, TODAY, 'en-US')).toEqual({ text, overdue });
  });
});

describe('showsMetaLine', () => {
  const plain = { hasSubtasks: false, openSubtaskCount: 0, isRecurring: false };
  it.each([
    ['all fields on', ALL, plain, true],
    ['all four off', { ...NONE, parent: true }, plain, false],
    ['only priority on, nothing of its own', { ...NONE, priority: true }, plain, false],
    [
      'subtasks on with open subtasks',
      { ...NONE, subtasks: true },
      { ...plain, hasSubtasks: true, openSubtaskCount: 2 },
      true,
    ],
    [
      'subtasks on but none open',
      { ...NONE, subtasks: true },
      { ...plain, hasSubtasks: true, openSubtaskCount: 0 },
      false,
    ],
    [
      'recurring with a due date shown',
      { ...NONE, dueDate: true },
      { ...plain, isRecurring: true },
      true,
    ],
    ['recurring with every field off', NONE, { ...plain, isRecurring: true }, false],
  ])('%s', (_, fields, task, want) => expect(showsMetaLine(fields, task)).toBe(want));
});

describe('confirmation messages', () => {
  it.each([
    [1, '"Ship it" still has 1 open subtask. Complete it anyway?'],
    [4, '"Ship it" still has 4 open subtasks. Complete it anyway?'],
  ])('completing with %i open', (n, want) =>
    expect(completeConfirmMessage('Ship it', n)).toBe(want),
  );

  it.each([
    [
      3,
      'Delete "Ship it" and its 3 open subtasks? You can restore it from the recycle bin in the web app.',
    ],
    [
      1,
      'Delete "Ship it" and its 1 open subtask? You can restore it from the recycle bin in the web app.',
    ],
    [0, 'Delete "Ship it"? You can restore it from the recycle bin in the web app.'],
  ])('deleting with %i open', (n, want) => expect(deleteConfirmMessage('Ship it', n)).toBe(want));
});
