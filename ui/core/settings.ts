// The settings record: one JSON record in local storage shared by both windows. Reading never
// fails; writing lays the changed keys over what is stored now, so keys another window wrote in
// between (and keys this build does not know) are kept.

import {
  IdeaStatuses,
  IssueStatuses,
  OwnerScopes,
  ProjectStatuses,
  type OwnerScope,
} from './enums';
import { isRecord } from './json';

export const SETTINGS_KEY = 'brevora.settings';

export type AgentFilter = 'active' | 'needs-you' | 'running' | 'done' | 'all';
export const AGENT_FILTERS: readonly AgentFilter[] = [
  'active',
  'needs-you',
  'running',
  'done',
  'all',
];

export type ThemeSetting = 'system' | 'light' | 'dark';

export interface TaskFields {
  project: boolean;
  priority: boolean;
  dueDate: boolean;
  subtasks: boolean;
  parent: boolean;
}

export interface Settings {
  defaultProjectId: string | null;
  defaultProjectName: string | null;
  remindersEnabled: boolean;
  reminderHour: number;
  lastRemindedDate: string | null;
  launchAtStartup: boolean;
  pollSeconds: number;
  agentFilter: AgentFilter;
  agentAlertsEnabled: boolean;
  quietHoursStart: number;
  quietHoursEnd: number;
  recentProjectIds: string[];
  lastAgentBriefSeenAt: number | null;
  lastWeeklyRecapWeekKey: string | null;
  theme: ThemeSetting;
  taskFields: TaskFields;
  sidebarWidth: number;
  detailWidth: number;
  projectStatusFilter: string[];
  issueStatusFilter: string[];
  issueProjectFilter: string | null;
  issueOwnerScope: OwnerScope;
  ideaStatusFilter: string[];
}

export const POLL_SECONDS_CHOICES: readonly number[] = [30, 60, 120, 300];
export const SIDEBAR_WIDTH = { min: 200, max: 460, fallback: 240 } as const;
export const DETAIL_WIDTH = { min: 320, max: 760, fallback: 432 } as const;

/** A fresh copy of the defaults, keys in their stored order. */
export function defaultSettings(): Settings {
  return {
    defaultProjectId: null,
    defaultProjectName: null,
    remindersEnabled: false,
    reminderHour: 9,
    lastRemindedDate: null,
    launchAtStartup: false,
    pollSeconds: 60,
    agentFilter: 'active',
    agentAlertsEnabled: true,
    quietHoursStart: 22,
    quietHoursEnd: 8,
    recentProjectIds: [],
    lastAgentBriefSeenAt: null,
    lastWeeklyRecapWeekKey: null,
    theme: 'system',
    taskFields: { project: true, priority: true, dueDate: true, subtasks: true, parent: true },
    sidebarWidth: SIDEBAR_WIDTH.fallback,
    detailWidth: DETAIL_WIDTH.fallback,
    projectStatusFilter: ['PLANNING', 'ACTIVE', 'ON_HOLD'],
    issueStatusFilter: ['OPEN', 'INVESTIGATING', 'BLOCKED', 'DEFERRED'],
    issueProjectFilter: null,
    issueOwnerScope: 'mine',
    ideaStatusFilter: ['NEW', 'EXPLORING', 'PARKED'],
  };
}

/** The part of web storage the record needs; injected so tests and both windows share code. */
export interface SettingsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function defaultStorage(): SettingsStorage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

function clampWidth(value: unknown, range: { min: number; max: number; fallback: number }) {
  const n = value === undefined ? range.fallback : value;
  if (typeof n !== 'number' || !Number.isFinite(n)) return range.fallback;
  return Math.min(range.max, Math.max(range.min, Math.round(n)));
}

function textList(value: unknown, fallback: readonly string[]): string[] {
  return Array.isArray(value)
    ? value.filter((entry): entry is string => typeof entry === 'string')
    : [...fallback];
}

/** Applies the load-time rules to a parsed record. Throws on a shape that breaks the merge. */
function fromStored(stored: unknown): Settings {
  if (!isRecord(stored)) throw new Error('settings record is not an object');
  const defaults = defaultSettings();
  const merged = { ...defaults, ...stored } as Settings & Record<string, unknown>;
  merged.taskFields = {
    ...defaults.taskFields,
    ...(isRecord(stored.taskFields) ? stored.taskFields : {}),
  } as TaskFields;
  merged.sidebarWidth = clampWidth(stored.sidebarWidth, SIDEBAR_WIDTH);
  merged.detailWidth = clampWidth(stored.detailWidth, DETAIL_WIDTH);
  merged.projectStatusFilter = textList(stored.projectStatusFilter, defaults.projectStatusFilter);
  merged.issueStatusFilter = textList(stored.issueStatusFilter, defaults.issueStatusFilter);
  merged.ideaStatusFilter = textList(stored.ideaStatusFilter, defaults.ideaStatusFilter);
  merged.issueProjectFilter =
    typeof stored.issueProjectFilter === 'string' ? stored.issueProjectFilter : null;
  merged.agentFilter = AGENT_FILTERS.includes(stored.agentFilter as AgentFilter)
    ? (stored.agentFilter as AgentFilter)
    : 'active';
  merged.issueOwnerScope = OwnerScopes.parse(stored.issueOwnerScope);
  return merged;
}

/** The complete record; the defaults on any failure. */
export function readSettings(storage: SettingsStorage | null = defaultStorage()): Settings {
  try {
    const raw = storage?.getItem(SETTINGS_KEY);
    if (raw === null || raw === undefined) return defaultSettings();
    return fromStored(JSON.parse(raw));
  } catch {
    return defaultSettings();
  }
}

/** Stores `changes` over the record as stored now and returns the whole record. */
export function writeSettings(
  changes: Partial<Settings>,
  storage: SettingsStorage | null = defaultStorage(),
): Settings {
  const next = { ...readSettings(storage), ...changes };
  try {
    storage?.setItem(SETTINGS_KEY, JSON.stringify(next));
  } catch {
    // Storage not writable: the record still applies in memory.
  }
  return next;
}

export interface SettingsHolder {
  /** The record in memory. */
  get(): Settings;
  /** Stores the change and replaces the record in memory by the one stored. */
  write(changes: Partial<Settings>): Settings;
  /** Called after every write; returns the function that stops listening. */
  subscribe(listener: () => void): () => void;
}

/**
 * The main window's holder: reads the record once and keeps it in memory, so every view sees a
 * write at once (suits useSyncExternalStore). Writes of the other window are not seen until
 * this holder writes something itself or is made again.
 */
export function createSettingsHolder(
  storage: SettingsStorage | null = defaultStorage(),
): SettingsHolder {
  let current = readSettings(storage);
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    write(changes) {
      current = writeSettings(changes, storage);
      for (const listener of [...listeners]) listener();
      return current;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// The enumerations that the status filters hold, for the views that edit them.
export const SETTINGS_FILTER_STATUSES = {
  projectStatusFilter: ProjectStatuses,
  issueStatusFilter: IssueStatuses,
  ideaStatusFilter: IdeaStatuses,
} as const;
