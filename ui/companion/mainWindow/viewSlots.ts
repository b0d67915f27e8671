// Where each view plugs into the main window. A slot left null shows nothing: its view is not
// part of this build yet. Every view reads the window's state through `useMainWindow`.

import type { ComponentType } from 'react';
import type { PaletteCommand } from '../../core/mainWindow/paletteCommands';
import type { Issue, Person, Task } from '../../core/records';
import { CommandPalette } from '../../tasks/palette/CommandPalette';
import { ShortcutsHelp } from '../../tasks/palette/ShortcutsHelp';
import { CompanionChecks } from '../checks/CompanionChecks';
import { AgentsTab } from '../cockpit/AgentsTab';
import { FeedbackSlot } from '../feedback/FeedbackSlot';
import { InboxTab } from '../inbox/InboxTab';
import { RecapSlot } from '../recap/RecapSlot';
import { SettingsSlot } from '../settings/SettingsSlot';
import {
  IdeaDetailSlot,
  IdeasTab,
  IssueDetailSlot,
  IssueLogSlot,
  IssuesTab,
  TaskDetailSlot,
} from './taskViewSlots';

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

export interface ViewSlots {
  /** The view of each tab other than `tasks`. */
  tabs: {
    agents: ComponentType | null;
    issues: ComponentType | null;
    inbox: ComponentType | null;
    ideas: ComponentType | null;
  };
  /** Above the task list in the `tasks` tab: the weekly recap card. */
  recapCard: ComponentType | null;
  detail: {
    task: ComponentType<TaskDetailSlotProps> | null;
    issue: ComponentType<IssueDetailSlotProps> | null;
    issueLog: ComponentType<IssueLogSlotProps> | null;
    idea: ComponentType<IdeaDetailSlotProps> | null;
  };
  /** Whole-window views: they replace everything below the title bar. */
  settings: ComponentType<{ onClose(): void }> | null;
  feedback: ComponentType<{ onClose(): void }> | null;
  /** Overlays. */
  palette: ComponentType<PaletteSlotProps> | null;
  shortcutsHelp: ComponentType<{ onClose(): void }> | null;
  /** Periodic work that draws nothing (reminders, alerts, notifications), mounted while signed in. */
  background: ComponentType[];
}

export const viewSlots: ViewSlots = {
  tabs: { agents: AgentsTab, issues: IssuesTab, inbox: InboxTab, ideas: IdeasTab },
  recapCard: RecapSlot,
  detail: {
    task: TaskDetailSlot,
    issue: IssueDetailSlot,
    issueLog: IssueLogSlot,
    idea: IdeaDetailSlot,
  },
  settings: SettingsSlot,
  feedback: FeedbackSlot,
  palette: CommandPalette,
  shortcutsHelp: ShortcutsHelp,
  background: [CompanionChecks],
};
