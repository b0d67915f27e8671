import { describe, expect, it } from 'vitest';
import { briefHeadline, briefStartTime, buildBrief, isBriefDue, runningLine } from './agentBrief';
import { normalizeTask } from './records';

const NOW = Date.parse('2026-05-10T12:00:00Z');
const MIN = 60_000;

const done = (id: string, at: string | null) =>
  normalizeTask({ id, title: id, status: 'DONE', completedAt: at });

describe('brief', () => {
  it('counts done tasks finished strictly after the start time', () => {
    const start = NOW - 60 * MIN;
    const brief = buildBrief(
      [
        done('before', new Date(start - 1).toISOString()),
        done('at', new Date(start).toISOString()),
        done('after', new Date(start + 1).toISOString()),
        done('unset', null),
        done('garbled', 'yesterday-ish'),
        normalizeTask({ id: 'b', status: 'BLOCKED' }),
        normalizeTask({ id: 'r', status: 'TODO' }),
      ],
      start,
    );
    expect(brief.finished.map((t) => t.id)).toEqual(['after']);
    expect(brief.needsYou.map((t) => t.id)).toEqual(['b']);
    expect(brief.running.map((t) => t.id)).toEqual(['r']);
    expect(brief.hasActivity).toBe(true);
    expect(brief.headline).toBe('While you were away, your agents finished 1 task.');
  });

  it.each([
    [0, 'While you were away, your agents finished 0 tasks.'],
    [3, 'While you were away, your agents finished 3 tasks.'],
  ])('headline for %i', (n, want) => expect(briefHeadline(n)).toBe(want));

  it('starts a day before the mount on first run', () => {
    expect(briefStartTime(null, NOW)).toBe(NOW - 86_400_000);
    expect(briefStartTime(NOW - 5, NOW)).toBe(NOW - 5);
  });

  it.each([
    ['first run with activity', true, null, false, true],
    ['no activity', false, null, false, false],
    ['offline', true, null, true, false],
    ['dismissed 20 minutes ago', true, NOW - 20 * MIN, false, false],
    ['dismissed 30 minutes ago', true, NOW - 30 * MIN, false, true],
  ])('due: %s', (_, hasActivity, lastSeenAt, offline, want) => {
    expect(isBriefDue({ hasActivity }, lastSeenAt, NOW, offline)).toBe(want);
  });

  it.each([
    [[], null],
    [['A'], '1 still running · A'],
    [['A', 'B'], '2 still running · A, B'],
    [['A', 'B', 'C'], '3 still running · A, B…'],
  ])('running line for %j', (titles, want) => {
    expect(runningLine(titles.map((title) => ({ title })))).toBe(want);
  });
});
