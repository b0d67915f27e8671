import { dateToSave, isCompleteDate } from './dateField';

describe('date field', () => {
  it.each<[string, string, string | null, boolean, string | null | undefined]>([
    ['a new whole date', '2026-12-24', '2026-12-18', false, '2026-12-24'],
    ['a date on a task without one', '2026-12-24', null, false, '2026-12-24'],
    ['the same date', '2026-12-18', '2026-12-18', false, undefined],
    ['the same day as a timestamp', '2026-12-18', '2026-12-18T00:00:00.000Z', false, undefined],
    ['a cleared field', '', '2026-12-18', false, null],
    ['a cleared field on a task without a date', '', null, false, undefined],
    ['a half-typed date the browser reads as empty', '', '2026-12-18', true, undefined],
    ['a year typed so far as 2', '0002-12-18', '2026-12-18', false, undefined],
    ['a year typed so far as 202', '0202-12-18', '2026-12-18', false, undefined],
    ['a day that does not exist', '2026-02-30', '2026-12-18', false, undefined],
    ['text that is no date', '18/12/2026', '2026-12-18', false, undefined],
  ])('%s', (_, text, saved, partial, want) => {
    expect(dateToSave(text, saved, partial)).toBe(want);
  });

  it.each([
    ['2026-12-18', true],
    ['1000-01-01', true],
    ['0999-12-31', false],
    ['2026-13-01', false],
    ['', false],
  ])('%s is a complete date: %s', (text, want) => {
    expect(isCompleteDate(text)).toBe(want);
  });
});
