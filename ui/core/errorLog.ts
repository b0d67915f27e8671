// The error log: the last few unexpected errors of the interface, newest first, in local
// storage shared by both windows; and the window-wide capture that feeds it.

import { now as clockNow } from './clock';
import { browserStorage, readItem, writeItem, type KeyValueStorage } from './localStore';

export const ERROR_LOG_KEY = 'brevora-tasks:errors';
export const ERROR_LOG_MAX = 5;
export const MESSAGE_MAX = 1000;
export const STACK_MAX = 4000;

export type ErrorKind = 'error' | 'unhandledrejection' | 'render';

export interface ErrorEntry {
  at: string;
  kind: string;
  message: string;
  stack?: string;
}

export interface ErrorLogDeps {
  storage: KeyValueStorage | null;
  now(): number;
}

const defaultDeps = (): ErrorLogDeps => ({ storage: browserStorage(), now: clockNow });

function isEntry(value: unknown): value is ErrorEntry {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const r = value as Record<string, unknown>;
  return typeof r.message === 'string' && typeof r.at === 'string';
}

/** The valid entries; anything unreadable reads as an empty log. */
export function readErrorLog(deps: ErrorLogDeps = defaultDeps()): ErrorEntry[] {
  try {
    const raw = readItem(deps.storage, ERROR_LOG_KEY);
    if (raw === null) return [];
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

/** Adds an entry in front, unless the newest has the same kind and message; keeps five. */
export function recordError(
  kind: ErrorKind,
  message: string,
  stack?: string,
  deps: ErrorLogDeps = defaultDeps(),
): void {
  try {
    const entry: ErrorEntry = {
      at: new Date(deps.now()).toISOString(),
      kind,
      message: message.slice(0, MESSAGE_MAX),
    };
    if (stack) entry.stack = stack.slice(0, STACK_MAX);
    const log = readErrorLog(deps);
    const newest = log[0];
    if (newest && newest.kind === entry.kind && newest.message === entry.message) return;
    writeItem(deps.storage, ERROR_LOG_KEY, JSON.stringify([entry, ...log].slice(0, ERROR_LOG_MAX)));
  } catch {
    // The log is best effort.
  }
}

/** What "Copy details" copies. */
export function errorLogText(entries: readonly ErrorEntry[]): string {
  if (entries.length === 0) return 'No errors recorded.';
  return entries
    .map((e) => `[${e.at}] (${e.kind}) ${e.message}${e.stack ? `\n${e.stack}` : ''}`)
    .join('\n\n');
}

/** An error as "<name>: <message>" with its stack; a text as itself; else its JSON or text. */
export function describeThrown(value: unknown): { message: string; stack?: string } {
  if (value instanceof Error) {
    return { message: `${value.name}: ${value.message}`, stack: value.stack || undefined };
  }
  if (typeof value === 'string') return { message: value };
  try {
    const json = JSON.stringify(value);
    if (typeof json === 'string') return { message: json };
  } catch {
    // A cycle or a value JSON cannot hold: fall back to its text form.
  }
  try {
    return { message: String(value) };
  } catch {
    return { message: Object.prototype.toString.call(value) };
  }
}

interface ErrorEventLike {
  error?: unknown;
  message?: string;
}

interface RejectionLike {
  reason?: unknown;
}

type Listener = (event: Event) => void;
interface EventTargetLike {
  addEventListener(type: string, listener: Listener): void;
  removeEventListener(type: string, listener: Listener): void;
}

/** Records uncaught errors and unhandled rejections; returns the function that removes it. */
export function installErrorCapture(
  target: EventTargetLike = window,
  deps?: ErrorLogDeps,
): () => void {
  const onError: Listener = (event) => {
    const e = event as unknown as ErrorEventLike;
    if (e.error !== undefined && e.error !== null) {
      const d = describeThrown(e.error);
      recordError('error', d.message, d.stack, deps);
    } else {
      recordError('error', e.message || 'Unknown error', undefined, deps);
    }
  };
  const onRejection: Listener = (event) => {
    const d = describeThrown((event as unknown as RejectionLike).reason);
    recordError('unhandledrejection', d.message, d.stack, deps);
  };
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}

/** The crash boundary's record and display: "<name>: <message>", stack and component stack. */
export function renderFailure(
  error: unknown,
  componentStack: string | null | undefined,
): { message: string; stack: string; details: string } {
  const d = describeThrown(error);
  const stack = [d.stack, componentStack?.replace(/^\n+/, '')].filter((p) => p).join('\n');
  return { message: d.message, stack, details: [d.message, stack].filter((p) => p).join('\n') };
}
