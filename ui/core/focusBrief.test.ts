import { describe, expect, it } from 'vitest';
import {
  briefBody,
  briefReducer,
  briefScope,
  briefTooltip,
  initialBriefState,
  remainingTodayText,
  showsBriefCard,
  showsBriefFooter,
} from './focusBrief';

describe('scope and tooltip', () => {
  it.each([
    ['Website', 'In Website'],
    ['  Website  ', 'In Website'],
    ['   ', 'Across all your work'],
    [null, 'Across all your work'],
  ])('project %j reads %s', (name, scope) => {
    expect(briefScope(name)).toBe(scope);
    expect(briefTooltip(briefScope(name))).toBe(
      `Ask where to start, based on your overdue work and any agent waiting on you. ${scope}.`,
    );
  });
});

describe('remainingTodayText', () => {
  it.each([
    [4, null],
    [3, '3 left today'],
    [0, '0 left today'],
    [null, null],
  ])('%j', (n, want) => expect(remainingTodayText(n)).toBe(want));
});

describe('briefReducer', () => {
  const answered = briefReducer(initialBriefState(), {
    type: 'answer',
    brief: 'Start with the invoice.\nThen the agent.',
    usedAi: true,
    remainingToday: 2,
  });

  it('keeps the earlier brief through a failure but shows the error, then an answer replaces all', () => {
    const asking = briefReducer(answered, { type: 'ask' });
    expect(briefBody(asking)).toEqual({ kind: 'thinking' });
    expect(showsBriefFooter(asking)).toBe(false);

    const failed = briefReducer(asking, {
      type: 'fail',
      message: 'This feature requires a plan upgrade.',
    });
    expect(failed.brief).toBe(answered.brief);
    expect(briefBody(failed)).toEqual({
      kind: 'error',
      message: 'This feature requires a plan upgrade.',
    });
    expect(showsBriefFooter(failed)).toBe(true);

    const again = briefReducer(briefReducer(failed, { type: 'ask' }), {
      type: 'answer',
      brief: 'Clear the overdue review.',
      usedAi: false,
      remainingToday: null,
    });
    expect(again).toEqual({
      brief: 'Clear the overdue review.',
      usedAi: false,
      remainingToday: null,
      loading: false,
      error: null,
    });
  });

  it('shows the card from the first ask, and the button again after a reset', () => {
    expect(showsBriefCard(false, initialBriefState())).toBe(false);
    expect(showsBriefCard(true, briefReducer(initialBriefState(), { type: 'ask' }))).toBe(true);
    expect(showsBriefCard(false, answered)).toBe(true);
    expect(showsBriefCard(false, briefReducer(answered, { type: 'reset' }))).toBe(false);
  });
});
