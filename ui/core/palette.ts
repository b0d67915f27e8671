// The command palette's ranking and keys, and the keyboard shortcuts help's list.

import { platformTexts, type PlatformTexts } from './platform';

export const PALETTE_MAX_RESULTS = 12;

export interface RankableCommand {
  id: string;
  label: string;
  hint?: string | null;
}

/** Every character of `query` occurs in `text` in the same order (not necessarily together). */
function inOrder(query: string, text: string): boolean {
  let at = 0;
  for (const ch of query) {
    const found = text.indexOf(ch, at);
    if (found < 0) return false;
    at = found + ch.length;
  }
  return true;
}

/** 1000 minus the first match position (capped at 900), 100 for letters in order, else null. */
export function commandScore(query: string, command: RankableCommand): number | null {
  const text = `${command.label} ${command.hint ?? ''}`.toLowerCase();
  const position = text.indexOf(query);
  if (position >= 0) return 1000 - Math.min(position, 900);
  return inOrder(query, text) ? 100 : null;
}

/** The results for a query: given order when blank, else by score (stable), at most `max`. */
export function rankCommands<C extends RankableCommand>(
  commands: readonly C[],
  query: string,
  max = PALETTE_MAX_RESULTS,
): C[] {
  const q = query.trim().toLowerCase();
  if (q === '') return commands.slice(0, max);
  return commands
    .map((command, index) => ({ command, index, score: commandScore(q, command) }))
    .filter((r): r is { command: C; index: number; score: number } => r.score !== null)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, max)
    .map((r) => r.command);
}

export type PaletteKeyOutcome =
  | { kind: 'close' }
  | { kind: 'move'; highlight: number }
  | { kind: 'run'; index: number }
  | { kind: 'none' };

/** What a key in the search box does, given the highlight and the number of results. */
export function paletteKey(key: string, highlight: number, count: number): PaletteKeyOutcome {
  switch (key) {
    case 'Escape':
      return { kind: 'close' };
    case 'ArrowDown':
      return count === 0
        ? { kind: 'none' }
        : { kind: 'move', highlight: Math.min(highlight + 1, count - 1) };
    case 'ArrowUp':
      return count === 0
        ? { kind: 'none' }
        : { kind: 'move', highlight: Math.max(highlight - 1, 0) };
    case 'Enter':
      return highlight >= 0 && highlight < count
        ? { kind: 'run', index: highlight }
        : { kind: 'none' };
    default:
      return { kind: 'none' };
  }
}

export interface ShortcutEntry {
  keys: readonly string[];
  label: string;
}

export interface ShortcutGroup {
  title: string;
  entries: readonly ShortcutEntry[];
}

/** The shortcuts help's groups, worded for the platform. */
export function shortcutGroups(texts: PlatformTexts = platformTexts()): ShortcutGroup[] {
  const mod = texts.modKey;
  const adding: ShortcutEntry[] = [
    { keys: ['Enter'], label: 'Add the task' },
    { keys: ['Tab'], label: 'Parse what you typed into a due date, priority and project' },
    { keys: [mod, 'Enter'], label: 'Post a comment' },
  ];
  if (texts.dictation)
    adding.push({ keys: texts.dictation.keys, label: texts.dictation.helpLabel });
  return [
    {
      title: 'Anywhere',
      entries: [
        {
          keys: [mod, 'Shift', 'Space'],
          label: `Quick-add a task, even when the app is in the ${texts.trayPlace}`,
        },
        { keys: [mod, 'K'], label: 'Command palette: jump to a task, project or view' },
        { keys: ['?'], label: 'Show this list' },
        { keys: ['Esc'], label: 'Close what is open, or clear the search box' },
      ],
    },
    {
      title: 'Task list',
      entries: [
        { keys: ['/'], label: 'Jump to the add-a-task box' },
        { keys: ['J'], label: 'Move down the list' },
        { keys: ['K'], label: 'Move up the list' },
        { keys: ['X'], label: 'Complete or reopen the selected task' },
        { keys: ['S'], label: 'Snooze the selected task to tomorrow' },
      ],
    },
    {
      title: 'AI',
      entries: [
        {
          keys: [mod, 'Shift', 'D'],
          label: 'Draft a reply to the agent, in a comment box on an agent task',
        },
        { keys: ['✨'], label: 'Parse the add-a-task box into a due date, priority and project' },
      ],
    },
    { title: 'Adding and writing', entries: adding },
  ];
}
