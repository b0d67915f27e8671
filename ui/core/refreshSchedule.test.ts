// @vitest-environment node
import { refreshSchedule } from './refreshSchedule';

describe('refreshSchedule', () => {
  it.each([
    [30, 30_000],
    [0, 60_000],
    ['x', 60_000],
    [undefined, 60_000],
  ])('polls the task-like lists every pollSeconds (%s)', (poll, ms) => {
    const s = refreshSchedule(poll);
    for (const key of ['tasks', 'delegated', 'notifications'] as const) {
      expect(s[key]).toMatchObject({
        refetchInterval: ms,
        refetchIntervalInBackground: true,
        refetchOnWindowFocus: true,
      });
    }
    expect([s.tasks.retry, s.delegated.retry, s.notifications.retry]).toEqual([0, 1, 1]);
  });

  it.each([
    [120, 120_000],
    [0, false],
    [undefined, false],
  ])('refreshes the project view only with a positive setting (%s)', (poll, interval) => {
    expect(refreshSchedule(poll).projectTasks).toMatchObject({
      staleTime: 15_000,
      refetchInterval: interval,
      refetchIntervalInBackground: false,
    });
  });

  it('keeps the fixed rows', () => {
    const s = refreshSchedule(60);
    expect(s.projects).toMatchObject({ staleTime: 120_000, refetchInterval: 300_000, retry: 1 });
    expect(s.identity).toMatchObject({ staleTime: 600_000, refetchOnWindowFocus: true });
    expect(s.openIssues).toMatchObject({ staleTime: 30_000, refetchInterval: false });
    expect(s.weeklyRecap.staleTime).toBe(3_600_000);
  });
});
