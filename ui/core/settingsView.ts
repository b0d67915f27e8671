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

/** The quick-add hotkey note as text parts; `key` marks the shortcut's key caps. */
export type NotePart = { text: string; key?: boolean };

export function hotkeyNote(
  problem: string | null,
  texts: Pick<PlatformTexts, 'modKey' | 'trayPlace' | 'dictation'>,
): { warning: boolean; parts: NotePart[] } {
  const dictation: NotePart[] = texts.dictation ? [{ text: texts.dictation.settingsHint }] : [];
  if (problem) {
    return {
      warning: true,
      parts: [
        {
          text:
            `Global hotkey (${problem}) is in use by another app, so it will not open quick add. ` +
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
