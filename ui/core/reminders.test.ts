import { describe, expect, it } from 'vitest';
import { normalizeTask } from './records';
import {
  isRecapDue,
  isReminderDue,
  recapFigures,
  recapHeadline,
  reminderMessage,
  weekKeyOf,
  weekStartOf,
} from './reminders';

const ON = { remindersEnabled: true, reminderHour: 9, lastRemindedDate: null };

describe('daily reminder', () => {
  it.each([
    ['before the hour', ON, 8, 2, 0, false],
    ['at the hour', ON, 9, 2, 0, true],
    ['only overdue', ON, 15, 0, 3, true],
    ['nothing due', ON, 15, 0, 0, false],
    ['already reminded today', { ...ON, lastRemindedDate: '2026-05-08' }, 10, 2, 0, false],
    ['reminded yesterday', { ...ON, lastRemindedDate: '2026-05-07' }, 10, 2, 0, true],
    ['turned off', { ...ON, remindersEnabled: false }, 10, 2, 0, false],
  ])('%s', (_, settings, hour, dueToday, overdue, want) => {
    expect(isReminderDue(settings, '2026-05-08', hour, dueToday, overdue)).toBe(want);
  });

  it.each([
    [2, 1, '2 due today · 1 overdue'],
    [2, 0, '2 due today'],
    [0, 3, '3 overdue'],
  ])('body for %i due and %i overdue', (t, o, body) => {
    expect(reminderMessage(t, o)).toEqual({
      title: 'Brevora Tasks',
      body,
      target: { open: 'my-tasks' },
    });
  });
});

describe('weekly recap', () => {
  // 2026-05-04 is a Monday.
  it.each([
    ['2026-05-07', null, false], // Thursday
    ['2026-05-08', '2026-04-27', true], // Friday, last week's key stored
    ['2026-05-09', null, true], // Saturday
    ['2026-05-10', '2026-05-04', false], // Sunday after dismissal on Friday
    ['2026-05-11', null, false], // Monday
  ])('on %s with %s stored, due is %s', (today, stored, want) => {
    expect(isRecapDue(today, stored)).toBe(want);
  });

  it('keys the week by its Monday; Sunday belongs to the week before', () => {
    expect(weekKeyOf('2026-05-04')).toBe('2026-05-04');
    expect(weekKeyOf('2026-05-10')).toBe('2026-05-04');
    expect(weekStartOf('2026-05-08')).toBe(new Date(2026, 4, 4).getTime());
  });

  it('counts tasks closed from the week start to now, both included', () => {
    const start = new Date(2026, 4, 4).getTime();
    const now = new Date(2026, 4, 8, 17).getTime();
    const closed = (id: string, at: number, status = 'DONE') =>
      normalizeTask({ id, status, completedAt: new Date(at).toISOString() });
    const mine = [
      closed('a', start),
      closed('b', now),
      closed('c', start - 1),
      closed('d', now + 1),
      closed('e', start + 5, 'IN_PROGRESS'),
    ];
    const agents = [closed('x', start + 1000)];
    expect(recapFigures(mine, agents, start, now)).toEqual({
      myDone: 2,
      agentDone: 1,
      total: 3,
      headline: 'This week, you closed 2 tasks and your agents closed 1.',
    });
  });

  it.each([
    [1, 0, 'This week, you closed 1 task.'],
    [4, 2, 'This week, you closed 4 tasks and your agents closed 2.'],
    [0, 3, 'This week, you closed 0 tasks and your agents closed 3.'],
  ])('headline for %i and %i', (n, m, want) => expect(recapHeadline(n, m)).toBe(want));
});
