// The main window's refresh schedule: for each query, how long its data counts as fresh, how
// often it is fetched again (also in the background or not), whether focus refetches it and how
// often a failure is retried. Queries build their options from this table.

export interface Refresh {
  /** Milliseconds the data counts as fresh. */
  staleTime: number;
  /** Milliseconds between refetches, or false. */
  refetchInterval: number | false;
  refetchIntervalInBackground: boolean;
  refetchOnWindowFocus: boolean;
  retry: number;
}

export type RefreshedData =
  | 'tasks'
  | 'delegated'
  | 'notifications'
  | 'projects'
  | 'projectTasks'
  | 'openIssues'
  | 'identity'
  | 'weeklyRecap';

/** How long the data of each query that is fetched on demand, never polled, counts as fresh. */
export const FRESH_MS = {
  issues: 30_000,
  issue: 15_000,
  issueComments: 15_000,
  issueMembers: 300_000,
  issueAttachments: 30_000,
  ideas: 30_000,
  /** An open idea is fetched again each time its detail shows. */
  idea: 0,
  subtasks: 15_000,
  comments: 15_000,
  taskAttachments: 30_000,
  members: 60_000,
} as const;

export const DAY_CHECK_PERIOD_MS = 60_000;
const DEFAULT_POLL_SECONDS = 60;

const positive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

/** `pollSeconds` in milliseconds, a minute when it is not a positive number. */
export function pollMs(pollSeconds: unknown): number {
  return (positive(pollSeconds) ? pollSeconds : DEFAULT_POLL_SECONDS) * 1000;
}

export function refreshSchedule(pollSeconds: unknown): Record<RefreshedData, Refresh> {
  const poll = pollMs(pollSeconds);
  const polled = (retry: number): Refresh => ({
    staleTime: 0,
    refetchInterval: poll,
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: true,
    retry,
  });
  const once = (staleTime: number, refetchOnWindowFocus = false): Refresh => ({
    staleTime,
    refetchInterval: false,
    refetchIntervalInBackground: false,
    refetchOnWindowFocus,
    retry: 0,
  });
  return {
    tasks: polled(0),
    delegated: polled(1),
    notifications: polled(1),
    projects: {
      staleTime: 120_000,
      refetchInterval: 300_000,
      refetchIntervalInBackground: false,
      refetchOnWindowFocus: true,
      retry: 1,
    },
    // Only while the window is visible, and not at all without a positive poll setting.
    projectTasks: {
      ...once(15_000),
      refetchInterval: positive(pollSeconds) ? pollSeconds * 1000 : false,
    },
    openIssues: once(FRESH_MS.issues),
    identity: once(600_000, true),
    weeklyRecap: once(3_600_000),
  };
}
