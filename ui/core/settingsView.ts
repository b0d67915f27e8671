// Texts and rules of the settings view: hour and refresh labels, the notes that depend on the
// record, and how the launch-at-login switch follows the shell's state.

import type { PlatformTexts } from './platform';

/** 0 reads 12:00 AM, 9 reads 9:00 AM, 12 reads 12:00 PM, 22 reads 10:00 PM. */
export function hourLabel(hour: number): string {
  const h12 = hour % 12 === 0 ? 12 : hour % 12;
  return `${h12}:00 ${hour < 12 ? 'AM' : 'PM'}`;
}

export const HOURS: readonly number[] = Array.from({ length: 24 }, (_, h) => h);

/** Below a minute in seconds, else whole minutes: 30 seconds, 1 minute, 2 minutes. */
export function refreshLabel(seconds: number): string {
  if (seconds < 60) return `${seconds} seconds`;
  return `${seconds / 60} minute${seconds === 60 ? '' : 's'}`;
}

export function quietHoursNote(start: number, end: number): string {
  return start === end
    ? 'Matching times mean no quiet period.'
    : 'A blocked agent notifies you once, not repeatedly.';
}

/** The launch-at-login state the shell reports. */
export interface StartupState {
  enabled: boolean;
  locked: boolean;
  mechanism?: string;
}

/** Reads an answer of the shell; anything without the two flags is no state. */
export function parseStartupState(value: unknown): StartupState | null {
  if (typeof value !== 'object' || value === null) return null;
  const r = value as Record<string, unknown>;
  if (typeof r.enabled !== 'boolean') return null;
  return { enabled: r.enabled, locked: r.locked === true, mechanism: String(r.mechanism ?? '') };
}

export interface LaunchSwitch {
  checked: boolean;
  disabled: boolean;
  hint: string;
}

/** The switch shows the known state (else the stored flag); locked or busy disables it. */
export function launchSwitch(
  known: StartupState | null,
  stored: boolean,
  busy: boolean,
  texts: Pick<PlatformTexts, 'launchAtLoginHint' | 'launchAtLoginLockedHint'>,
): LaunchSwitch {
  const locked = known?.locked === true;
  return {
    checked: known ? known.enabled : stored,
    disabled: busy || locked,
    hint: locked ? texts.launchAtLoginLockedHint : texts.launchAtLoginHint,
  };
}

/** Why the shell could not register the quick-add hotkey, as its event and status name it. */
export type HotkeyFailureReason = 'in-use' | 'no-portal' | 'declined' | 'revoked' | 'failed';

/** The hotkey the shell could not register, and why. */
export interface HotkeyProblem {
  accelerator: string;
  reason: HotkeyFailureReason;
}

const HOTKEY_REASONS: readonly string[] = ['in-use', 'no-portal', 'declined', 'revoked', 'failed'];

/**
 * Reads the `hotkey-unavailable` payload or the `hotkey_status` answer: `{ accelerator, reason }`;
 * an unknown reason reads as `failed`, a bare accelerator text (the older answer) as `in-use`.
 * Anything else, and an empty accelerator, is no problem.
 */
export function parseHotkeyProblem(value: unknown): HotkeyProblem | null {
  if (typeof value === 'string') return value ? { accelerator: value, reason: 'in-use' } : null;
  if (typeof value !== 'object' || value === null) return null;
  const r = value as Record<string, unknown>;
  if (typeof r.accelerator !== 'string' || r.accelerator === '') return null;
  const reason =
    typeof r.reason === 'string' && HOTKEY_REASONS.includes(r.reason) ? r.reason : 'failed';
  return { accelerator: r.accelerator, reason: reason as HotkeyFailureReason };
}

/** Why the hotkey does not open quick add, after "Global hotkey (…) ". */
function hotkeyReasonText(reason: HotkeyFailureReason): string {
  switch (reason) {
    case 'in-use':
      return 'is in use by another app, so it will not open quick add.';
    case 'no-portal':
      return 'needs a global shortcuts service, which this desktop does not offer, so it will not open quick add.';
    case 'declined':
      return 'was not allowed when your desktop asked, so it will not open quick add.';
    case 'revoked':
      return 'was turned off by your desktop, so it no longer opens quick add.';
    case 'failed':
      return 'could not be set up, so it will not open quick add.';
  }
}

/** The quick-add hotkey note as text parts; `key` marks the shortcut's key caps. */
export type NotePart = { text: string; key?: boolean };

export function hotkeyNote(
  problem: HotkeyProblem | null,
  texts: Pick<PlatformTexts, 'modKey' | 'trayPlace' | 'dictation'>,
): { warning: boolean; parts: NotePart[] } {
  const dictation: NotePart[] = texts.dictation ? [{ text: texts.dictation.settingsHint }] : [];
  if (problem) {
    return {
      warning: true,
      parts: [
        {
          text:
            `Global hotkey (${problem.accelerator}) ${hotkeyReasonText(problem.reason)} ` +
            `Use the ${texts.trayPlace} menu’s “Quick add” instead.`,
        },
        ...(dictation.length ? [{ text: ' ' }, ...dictation] : []),
      ],
    };
  }
  return {
    warning: false,
    parts: [
      { text: 'Global hotkey: ' },
      { text: texts.modKey, key: true },
      { text: '+Shift+Space', key: true },
      { text: '.' },
      ...(dictation.length ? [{ text: ' ' }, ...dictation] : []),
    ],
  };
}
