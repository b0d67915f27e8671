// The command palette's entries: fixed commands, projects, then tasks.

import { BUCKETS, type GroupedTasks } from '../dueGrouping';
import type { Task } from '../records';

export interface PaletteCommand {
  id: string;
  label: string;
  hint: string | null;
}

const FIXED_COMMANDS: readonly PaletteCommand[] = [
  { id: 'nav-tasks', label: 'Go to My tasks', hint: null },
  { id: 'nav-agents', label: 'Go to Agents', hint: null },
  { id: 'nav-issues', label: 'Go to Issues', hint: null },
  { id: 'nav-inbox', label: 'Go to Inbox', hint: null },
  { id: 'act-quickadd', label: 'Quick add a task', hint: null },
  { id: 'act-settings', label: 'Open Settings', hint: null },
  { id: 'act-shortcuts', label: 'Keyboard shortcuts', hint: '?' },
  { id: 'act-refresh', label: 'Refresh tasks', hint: null },
];

/** The fixed commands, one per listed project, then one per task in bucket order. */
export function paletteCommands(
  grouped: GroupedTasks<Task>,
  listedProjects: readonly { id: string; name: string }[],
): PaletteCommand[] {
  return [
    ...FIXED_COMMANDS,
    ...listedProjects.map((p) => ({ id: `proj-${p.id}`, label: p.name, hint: 'Project' })),
    ...BUCKETS.flatMap((b) =>
      grouped[b].map((t) => ({ id: `task-${t.id}`, label: t.title, hint: t.project.name || null })),
    ),
  ];
}
