// Every query key of the interface, in one place, so that marking a key stale reaches every
// list it must. Views build their query options from these.

export const keys = {
  /** The task store's list of the user's tasks: invalidate `allTasks` to refresh every page size. */
  tasks: (orgId: string, pageSize: number) => ['tasks', orgId, pageSize] as const,
  allTasks: (orgId: string) => ['tasks', orgId] as const,
  projectTasks: (projectId: string) => ['project-tasks', projectId] as const,
  allProjectTasks: () => ['project-tasks'] as const,
  delegated: (orgId: string) => ['delegated', orgId] as const,
  projects: (orgId: string) => ['projects', orgId] as const,
  subtasks: (taskId: string) => ['subtasks', taskId] as const,
  allSubtasks: () => ['subtasks'] as const,
  comments: (taskId: string) => ['comments', taskId] as const,
  taskAttachments: (taskId: string) => ['task-attachments', taskId] as const,
  members: (projectId: string) => ['members', projectId] as const,
  issues: (orgId: string, limit: number) => ['issues', orgId, limit] as const,
  allIssues: (orgId: string) => ['issues', orgId] as const,
  issue: (issueId: string) => ['issue', issueId] as const,
  issueComments: (issueId: string) => ['issue-comments', issueId] as const,
  issueAttachments: (issueId: string) => ['issue-attachments', issueId] as const,
  ideas: (orgId: string, scope: string) => ['ideas', orgId, scope] as const,
  allIdeas: (orgId: string) => ['ideas', orgId] as const,
  idea: (orgId: string, ideaId: string) => ['ideas', orgId, 'one', ideaId] as const,
  orgIdentity: (orgId: string) => ['org-identity', orgId] as const,
  companionNotifications: (orgId: string) => ['companion-notifications', orgId] as const,
  weeklyRecap: (orgId: string, weekKey: string) => ['weekly-recap', orgId, weekKey] as const,
};
