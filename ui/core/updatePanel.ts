// The update row's state machine, its texts, the download progress and the messages that a
// failed check or install is classified into.

import type { PlatformTexts } from './platform';

export type UpdateState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'none' }
  | { kind: 'available'; version: string }
  | { kind: 'downloading'; version: string; pct: number | null }
  | { kind: 'installing'; version: string }
  | { kind: 'error'; message: string };

export type UpdateEvent =
  | { type: 'check' }
  | { type: 'found'; version: string }
  | { type: 'notFound' }
  | { type: 'install'; version: string }
  | { type: 'progress'; pct: number | null }
  | { type: 'installing' }
  | { type: 'failed'; message: string };

export const initialUpdateState: UpdateState = { kind: 'idle' };

export function updateReducer(state: UpdateState, event: UpdateEvent): UpdateState {
  switch (event.type) {
    case 'check':
      return { kind: 'checking' };
    case 'found':
      return { kind: 'available', version: event.version };
    case 'notFound':
      return { kind: 'none' };
    case 'install':
      return { kind: 'downloading', version: event.version, pct: null };
    case 'progress':
      return state.kind === 'downloading' ? { ...state, pct: event.pct } : state;
    case 'installing':
      return state.kind === 'downloading' ? { kind: 'installing', version: state.version } : state;
    case 'failed':
      return { kind: 'error', message: event.message };
  }
}

export const CONNECTION_MESSAGE =
  'Could not reach the update server. Check your connection and try again.';
export const SIGNATURE_MESSAGE =
  'This update failed its signature check and was not installed. Please report this.';

function messageOf(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  if (err === null || err === undefined) return '';
  try {
    return String(err);
  } catch {
    return '';
  }
}

/** The first rule that applies, on a lower-cased copy of the error's text. */
export function classifyUpdateError(
  err: unknown,
  offline: boolean,
  texts: Pick<PlatformTexts, 'updatePermissionMessage'>,
): string {
  const message = messageOf(err);
  const lower = message.toLowerCase();
  if (offline || lower.includes('network') || lower.includes('sending request')) {
    return CONNECTION_MESSAGE;
  }
  if (lower.includes('signature') || lower.includes('minisign')) return SIGNATURE_MESSAGE;
  if (lower.includes('permission') || lower.includes('denied') || lower.includes('read-only')) {
    return texts.updatePermissionMessage;
  }
  return message ? `Update failed: ${message}` : 'Update failed.';
}

export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** Turns download events into percentages: unknown without a total above 0, capped at 100. */
export function progressTracker(): (event: DownloadEvent) => number | null {
  let total: number | null = null;
  let received = 0;
  return (event) => {
    switch (event.event) {
      case 'Started': {
        const length = event.data?.contentLength;
        total = typeof length === 'number' && Number.isFinite(length) ? length : null;
        received = 0;
        return null;
      }
      case 'Progress':
        received += event.data.chunkLength;
        return total !== null && total > 0
          ? Math.min(100, Math.round((received * 100) / total))
          : null;
      case 'Finished':
        return 100;
    }
  };
}

/**
 * How this copy was installed, as the shell reports it: by the system's package manager
 * (`package`: it never replaces itself), into a folder the updater swaps (`folder`), or neither
 * (`none`, such as a build tree).
 */
export type InstallKind = 'package' | 'folder' | 'none';

/** The shell's answer, read defensively; anything unknown is a copy that updates itself. */
export function parseInstallKind(value: unknown): InstallKind {
  return value === 'package' || value === 'none' ? value : 'folder';
}

export const PACKAGE_MANAGED_MESSAGE =
  "Updates for this copy come through your system's software updates.";

export interface UpdateRow {
  status: string;
  /** A second line under the status, or null. */
  note: string | null;
  button: { label: string; action: 'check' | 'install' | null; primary: boolean } | null;
  /** The progress bar's value while a known percentage downloads. */
  bar: number | null;
}

const CHECK = { label: 'Check for updates', action: 'check', primary: false } as const;
const BUSY = { label: 'Checking...', action: null, primary: false } as const;

/**
 * The row for a state. A copy the package manager installed still checks and shows a newer
 * version, but says where its updates come from instead of offering to install one.
 */
export function updateRow(state: UpdateState, kind: InstallKind = 'folder'): UpdateRow {
  const managed = kind === 'package';
  switch (state.kind) {
    case 'idle':
      return managed
        ? { status: PACKAGE_MANAGED_MESSAGE, note: null, button: CHECK, bar: null }
        : { status: 'Brevora Tasks can update itself.', note: null, button: CHECK, bar: null };
    case 'checking':
      return { status: 'Checking for a newer version...', note: null, button: BUSY, bar: null };
    case 'none':
      return { status: 'You are on the latest version.', note: null, button: CHECK, bar: null };
    case 'available':
      return managed
        ? {
            status: `Version ${state.version} is available.`,
            note: PACKAGE_MANAGED_MESSAGE,
            button: CHECK,
            bar: null,
          }
        : {
            status: `Version ${state.version} is available.`,
            note: null,
            button: { label: 'Install and restart', action: 'install', primary: true },
            bar: null,
          };
    case 'downloading':
      return state.pct === null
        ? { status: `Downloading version ${state.version}...`, note: null, button: BUSY, bar: null }
        : {
            status: `Downloading version ${state.version}, ${state.pct}%`,
            note: null,
            button: BUSY,
            bar: state.pct,
          };
    case 'installing':
      return {
        status: 'Installing. Brevora Tasks will restart itself.',
        note: null,
        button: null,
        bar: null,
      };
    case 'error':
      return {
        status: state.message,
        note: null,
        button: { label: 'Try again', action: 'check', primary: false },
        bar: null,
      };
  }
}
