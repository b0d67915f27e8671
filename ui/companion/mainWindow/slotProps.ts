// What the main window hands each view slot: the props of the detail views, the issue log form
// and the palette.

import type { PaletteCommand } from '../../core/mainWindow/paletteCommands';
import type { Issue, Person, Task } from '../../core/records';

export interface TaskDetailSlotProps {
  task: Task;
  /** Agent mode: the task is one the user delegated. */
  agent: boolean;
  /** Every distinct assignee of the delegated tasks, as agent personas. */
  extraAssignees: Person[];
  onClose(): void;
}

export interface IssueDetailSlotProps {
  issueId: string;
  onClose(): void;
}

export interface IssueLogSlotProps {
  /** The view's project, else the stored default project. */
  projectId: string | null;
  onLogged(issue: Issue): void;
  onCancel(): void;
}

export interface IdeaDetailSlotProps {
  ideaId: string;
  onClose(): void;
  /** The idea became a task. */
  onPromoted(title: string): void;
}

export interface PaletteSlotProps {
  commands: PaletteCommand[];
  onRun(id: string): void;
  onClose(): void;
}
