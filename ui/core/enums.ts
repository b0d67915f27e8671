// Enumerations of the domain records, with their display labels, order and defaults.

export interface Enumeration<T extends string> {
  /** The values in their canonical order. */
  readonly values: readonly T[];
  readonly labels: Readonly<Record<T, string>>;
  /** What an unknown value reads as. */
  readonly fallback: T;
  is(value: unknown): value is T;
  /** The value when known, else the fallback. */
  parse(value: unknown): T;
  /** The label of the value, or of the fallback when the value is unknown. */
  label(value: unknown): string;
}

function defineEnum<T extends string>(
  entries: readonly (readonly [T, string])[],
  fallback: T,
): Enumeration<T> {
  const values = entries.map(([value]) => value);
  const labels = Object.fromEntries(entries) as Record<T, string>;
  const known = new Set<string>(values);
  const is = (value: unknown): value is T => typeof value === 'string' && known.has(value);
  return {
    values,
    labels,
    fallback,
    is,
    parse: (value) => (is(value) ? value : fallback),
    label: (value) => labels[is(value) ? value : fallback],
  };
}

export type TaskStatus = 'TODO' | 'IN_PROGRESS' | 'REVIEW' | 'DONE' | 'BLOCKED';
export const TaskStatuses = defineEnum<TaskStatus>(
  [
    ['TODO', 'To do'],
    ['IN_PROGRESS', 'In progress'],
    ['REVIEW', 'Review'],
    ['DONE', 'Done'],
    ['BLOCKED', 'Blocked'],
  ],
  'TODO',
);
/** Statuses in which a task is being worked on (tray status, agent cockpit). */
export const WORKING_TASK_STATUSES: readonly TaskStatus[] = ['TODO', 'IN_PROGRESS', 'REVIEW'];

export type TaskPriority = 'LOW' | 'MEDIUM' | 'HIGH' | 'CRITICAL';
const priorityEntries = [
  ['LOW', 'Low'],
  ['MEDIUM', 'Medium'],
  ['HIGH', 'High'],
  ['CRITICAL', 'Critical'],
] as const;
export const TaskPriorities = defineEnum<TaskPriority>(priorityEntries, 'MEDIUM');

export type ProjectStatus = 'PLANNING' | 'ACTIVE' | 'ON_HOLD' | 'COMPLETED' | 'CANCELLED';
export const ProjectStatuses = defineEnum<ProjectStatus>(
  [
    ['PLANNING', 'Planning'],
    ['ACTIVE', 'Active'],
    ['ON_HOLD', 'On hold'],
    ['COMPLETED', 'Completed'],
    ['CANCELLED', 'Cancelled'],
  ],
  'PLANNING',
);
export const CLOSED_PROJECT_STATUSES: readonly ProjectStatus[] = ['COMPLETED', 'CANCELLED'];
/** Active work: the default project status filter. */
export const ACTIVE_PROJECT_STATUSES: readonly ProjectStatus[] = ['PLANNING', 'ACTIVE', 'ON_HOLD'];

export type IssueType =
  | 'OPERATIONAL'
  | 'TECHNICAL'
  | 'SCHEDULE'
  | 'RESOURCE'
  | 'BUDGET'
  | 'SCOPE'
  | 'QUALITY'
  | 'EXTERNAL'
  | 'OTHER';
export const IssueTypes = defineEnum<IssueType>(
  [
    ['OPERATIONAL', 'Operational'],
    ['TECHNICAL', 'Technical'],
    ['SCHEDULE', 'Schedule'],
    ['RESOURCE', 'Resource'],
    ['BUDGET', 'Budget'],
    ['SCOPE', 'Scope'],
    ['QUALITY', 'Quality'],
    ['EXTERNAL', 'External'],
    ['OTHER', 'Other'],
  ],
  'OTHER',
);

export type IssueSeverity = TaskPriority;
export const IssueSeverities = defineEnum<IssueSeverity>(priorityEntries, 'MEDIUM');

export type IssueStatus =
  'OPEN' | 'INVESTIGATING' | 'BLOCKED' | 'RESOLVED' | 'CLOSED' | 'DEFERRED' | 'WONT_FIX';
export const IssueStatuses = defineEnum<IssueStatus>(
  [
    ['OPEN', 'Open'],
    ['INVESTIGATING', 'Investigating'],
    ['BLOCKED', 'Blocked'],
    ['RESOLVED', 'Resolved'],
    ['CLOSED', 'Closed'],
    ['DEFERRED', 'Deferred'],
    ['WONT_FIX', "Won't fix"],
  ],
  'OPEN',
);
export const CLOSED_ISSUE_STATUSES: readonly IssueStatus[] = ['RESOLVED', 'CLOSED', 'WONT_FIX'];
/** Open work: the default issue status filter, in this order. */
export const OPEN_ISSUE_STATUSES: readonly IssueStatus[] = [
  'OPEN',
  'INVESTIGATING',
  'BLOCKED',
  'DEFERRED',
];

/** The statuses offered from each issue status. */
export const ISSUE_TRANSITIONS: Readonly<Record<IssueStatus, readonly IssueStatus[]>> = {
  OPEN: ['INVESTIGATING', 'DEFERRED', 'WONT_FIX'],
  INVESTIGATING: ['BLOCKED', 'RESOLVED', 'WONT_FIX', 'DEFERRED'],
  BLOCKED: ['INVESTIGATING', 'WONT_FIX', 'DEFERRED'],
  RESOLVED: ['CLOSED', 'INVESTIGATING'],
  DEFERRED: ['OPEN', 'INVESTIGATING'],
  CLOSED: [],
  WONT_FIX: [],
};

export function issueTransitions(from: unknown): readonly IssueStatus[] {
  return IssueStatuses.is(from) ? ISSUE_TRANSITIONS[from] : [];
}

export type IdeaStatus = 'NEW' | 'EXPLORING' | 'PROMOTED' | 'PARKED' | 'DROPPED';
export const IdeaStatuses = defineEnum<IdeaStatus>(
  [
    ['NEW', 'New'],
    ['EXPLORING', 'Exploring'],
    ['PROMOTED', 'Promoted'],
    ['PARKED', 'Parked'],
    ['DROPPED', 'Dropped'],
  ],
  'NEW',
);
export const TERMINAL_IDEA_STATUSES: readonly IdeaStatus[] = ['PROMOTED', 'DROPPED'];
/** Ideas in play: the default idea status filter. */
export const IDEAS_IN_PLAY: readonly IdeaStatus[] = ['NEW', 'EXPLORING', 'PARKED'];

/** The status changes offered from each idea status (promotion is a separate action). */
export const IDEA_TRANSITIONS: Readonly<Record<IdeaStatus, readonly IdeaStatus[]>> = {
  NEW: ['EXPLORING', 'PARKED', 'DROPPED'],
  EXPLORING: ['PARKED', 'DROPPED'],
  PARKED: ['NEW', 'EXPLORING', 'DROPPED'],
  PROMOTED: [],
  DROPPED: [],
};

export function ideaTransitions(from: unknown): readonly IdeaStatus[] {
  return IdeaStatuses.is(from) ? IDEA_TRANSITIONS[from] : [];
}

export type IdeaRoute = 'task' | 'proposal' | 'park';
export const IdeaRoutes = defineEnum<IdeaRoute>(
  [
    ['task', 'Make it a task'],
    ['proposal', 'Send to governance'],
    ['park', 'Park it for now'],
  ],
  'task',
);

export type IdeaVisibility = 'PRIVATE' | 'SHARED' | 'ORG';
export const IdeaVisibilities = defineEnum<IdeaVisibility>(
  [
    ['PRIVATE', 'Private'],
    ['SHARED', 'Shared'],
    ['ORG', 'Organization'],
  ],
  'PRIVATE',
);

export type OwnerScope = 'mine' | 'all';
export const OwnerScopes = defineEnum<OwnerScope>(
  [
    ['mine', 'Mine'],
    ['all', 'All'],
  ],
  'mine',
);
