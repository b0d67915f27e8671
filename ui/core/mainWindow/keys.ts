// The key handlers' decisions: which presses reach the window and the task list.

import type { MainWindowState } from './windowState';

export interface KeyTarget {
  tagName?: string;
  type?: string;
  isContentEditable?: boolean;
}

const NON_TEXT_INPUTS = new Set([
  'button',
  'checkbox',
  'radio',
  'submit',
  'reset',
  'image',
  'file',
  'range',
  'color',
]);

/** Text inputs, text areas, selection lists and editable elements take typed characters. */
export function isTypingTarget(target: KeyTarget | null | undefined): boolean {
  if (!target) return false;
  if (target.isContentEditable) return true;
  const tag = (target.tagName ?? '').toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return !NON_TEXT_INPUTS.has((target.type ?? 'text').toLowerCase());
  return false;
}

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey?: boolean;
  repeat?: boolean;
  target: KeyTarget | null;
  /** A modal dialog is open over the page; what is behind it takes no keys. */
  modalOpen?: boolean;
}

/** True while a modal dialog is shown anywhere in `root`. */
export const modalDialogOpen = (root: Pick<ParentNode, 'querySelector'>) =>
  root.querySelector('[aria-modal="true"]') !== null;

/**
 * The whole-window keys: "?" opens the shortcuts help, Cmd/Ctrl+K toggles the palette. Behind a
 * modal dialog neither acts, except Cmd/Ctrl+K closing the palette when it is that dialog.
 */
export function windowKeyAction(
  press: KeyPress,
  paletteOpen = false,
): 'shortcuts' | 'palette' | null {
  if ((press.metaKey || press.ctrlKey) && !press.altKey && press.key.toLowerCase() === 'k') {
    return !press.modalOpen || paletteOpen ? 'palette' : null;
  }
  if (
    !press.modalOpen &&
    press.key === '?' &&
    !press.metaKey &&
    !press.ctrlKey &&
    !press.altKey &&
    !isTypingTarget(press.target)
  ) {
    return 'shortcuts';
  }
  return null;
}

/** Only with the settings closed, no task of the lists open, and the issues list (if there). */
export function paletteMayOpen(state: MainWindowState): boolean {
  return (
    !state.settingsOpen &&
    state.openTaskId === null &&
    (state.tab !== 'issues' || state.issuesView.kind === 'list')
  );
}

/** The task list's keys: / focuses quick add; j, k, x, s act on the selection. */
export function listKeyAction(press: KeyPress): 'focusQuickAdd' | 'j' | 'k' | 'x' | 's' | null {
  if (press.modalOpen || isTypingTarget(press.target)) return null;
  if (press.key === '/' && !press.metaKey && !press.ctrlKey && !press.altKey) {
    return 'focusQuickAdd';
  }
  if (press.metaKey || press.ctrlKey || press.altKey || press.shiftKey) return null;
  if (press.key === 'j' || press.key === 'k') return press.key;
  if ((press.key === 'x' || press.key === 's') && !press.repeat) return press.key;
  return null;
}
