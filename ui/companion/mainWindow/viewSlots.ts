// Where each view plugs into the main window. Every view reads the window's state through
// `useMainWindow`. The task detail and the palette may be left empty (null), as tests of the
// window's wiring do.

import type { ComponentType } from 'react';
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
import type {
  IdeaDetailSlotProps,
  IssueDetailSlotProps,
  IssueLogSlotProps,
  PaletteSlotProps,
  TaskDetailSlotProps,
} from './slotProps';

export type {
  IdeaDetailSlotProps,
  IssueDetailSlotProps,
  IssueLogSlotProps,
  PaletteSlotProps,
  TaskDetailSlotProps,
};

export interface ViewSlots {
  /** The view of each tab other than `tasks`. */
  tabs: {
    agents: ComponentType;
    issues: ComponentType;
    inbox: ComponentType;
    ideas: ComponentType;
  };
  /** Above the task list in the `tasks` tab: the weekly recap card. */
  recapCard: ComponentType;
  detail: {
    task: ComponentType<TaskDetailSlotProps> | null;
    issue: ComponentType<IssueDetailSlotProps>;
    issueLog: ComponentType<IssueLogSlotProps>;
    idea: ComponentType<IdeaDetailSlotProps>;
  };
  /** Whole-window views: they replace everything below the title bar. */
  settings: ComponentType<{ onClose(): void }>;
  feedback: ComponentType<{ onClose(): void }>;
  /** Overlays. */
  palette: ComponentType<PaletteSlotProps> | null;
  shortcutsHelp: ComponentType<{ onClose(): void }>;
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
