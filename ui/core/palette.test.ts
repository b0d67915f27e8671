import { describe, expect, it } from 'vitest';
import { paletteKey, rankCommands, shortcutGroups } from './palette';
import { platformTexts } from './platform';

const cmd = (id: string, label: string, hint: string | null = null) => ({ id, label, hint });

const COMMANDS = [
  cmd('nav-tasks', 'Go to My tasks'),
  cmd('act-settings', 'Open Settings'),
  cmd('act-shortcuts', 'Keyboard shortcuts', '?'),
  cmd('task-1', 'Sweep the terrace, tidy up nails and glass', 'Site visit'),
  cmd('task-2', 'Draft the release notes', 'Website'),
  cmd('proj-w', 'Website', 'Project'),
  cmd('task-3', 'Website copy review', 'Marketing'),
];
const ids = (query: string, commands = COMMANDS, max?: number) =>
  rankCommands(commands, query, max).map((c) => c.id);

describe('rankCommands', () => {
  it.each([
    ['blank keeps the given order', '   ', COMMANDS.map((c) => c.id)],
    // "Open Settings" contains the word; the terrace task only has the letters in order.
    ['a contained word outranks scattered letters', 'settings', ['act-settings', 'task-1']],
    ['case and surrounding spaces are ignored', '  SETTINGS ', ['act-settings', 'task-1']],
    // Position 0 beats a later position; equal positions keep the given order.
    ['earlier position first, ties in given order', 'website', ['proj-w', 'task-3', 'task-2']],
    ['the hint alone finds a task', 'site visit', ['task-1']],
    ['letters in order, not together', 'gmt', ['nav-tasks']],
    ['letters out of order are dropped', 'tasks my', []],
    ['spaces count as characters in the letters rule', 'my  tasks', []],
    ['nothing matches', 'zzz', []],
  ])('%s', (_name, query, want) => {
    expect(ids(query)).toEqual(want);
  });

  it('counts a position past 900 as 900, so a late match ties with scattered letters', () => {
    const late = cmd('late', `${'x'.repeat(950)}abc`);
    const scattered = cmd('scattered', 'a b c');
    expect(ids('abc', [late, scattered])).toEqual(['late', 'scattered']);
  });

  it('keeps at most twelve results, blank or not', () => {
    const many = Array.from({ length: 20 }, (_, i) => cmd(`t${i}`, `Task ${i}`));
    expect(ids('', many)).toEqual(many.slice(0, 12).map((c) => c.id));
    expect(ids('task', many)).toHaveLength(12);
  });
});

describe('paletteKey', () => {
  it.each([
    ['ArrowDown', 0, 3, { kind: 'move', highlight: 1 }],
    ['ArrowDown', 2, 3, { kind: 'move', highlight: 2 }],
    ['ArrowUp', 0, 3, { kind: 'move', highlight: 0 }],
    ['ArrowUp', 2, 3, { kind: 'move', highlight: 1 }],
    ['Enter', 1, 3, { kind: 'run', index: 1 }],
    ['Enter', 0, 0, { kind: 'none' }],
    ['ArrowDown', 0, 0, { kind: 'none' }],
    ['Escape', 0, 0, { kind: 'close' }],
    ['a', 0, 3, { kind: 'none' }],
  ])('%s at %i of %i', (key, highlight, count, want) => {
    expect(paletteKey(key, highlight, count)).toEqual(want);
  });
});

describe('shortcutGroups', () => {
  const flat = (p: 'macos' | 'windows' | 'linux') =>
    shortcutGroups(platformTexts(p)).flatMap((g) =>
      g.entries.map((e) => `${g.title} | ${e.keys.join('+')} | ${e.label}`),
    );

  it('lists the macOS wording in order', () => {
    expect(flat('macos')).toEqual([
      'Anywhere | Cmd+Shift+Space | Quick-add a task, even when the app is in the menu bar',
      'Anywhere | Cmd+K | Command palette: jump to a task, project or view',
      'Anywhere | ? | Show this list',
      'Anywhere | Esc | Close what is open, or clear the search box',
      'Task list | / | Jump to the add-a-task box',
      'Task list | J | Move down the list',
      'Task list | K | Move up the list',
      'Task list | X | Complete or reopen the selected task',
      'Task list | S | Snooze the selected task to tomorrow',
      'AI | Cmd+Shift+D | Draft a reply to the agent, in a comment box on an agent task',
      'AI | ✨ | Parse the add-a-task box into a due date, priority and project',
      'Adding and writing | Enter | Add the task',
      'Adding and writing | Tab | Parse what you typed into a due date, priority and project',
      'Adding and writing | Cmd+Enter | Post a comment',
      "Adding and writing | Fn+Fn | Dictate into any box, using macOS' own speech input",
    ]);
  });

  it.each([
    [
      'windows',
      "Adding and writing | Win+H | Dictate into any box, using Windows' own speech input",
    ],
    ['linux', 'Adding and writing | Ctrl+Enter | Post a comment'],
  ] as const)('on %s reads Ctrl and tray, and ends with its own last entry', (p, last) => {
    const lines = flat(p);
    expect(lines[0]).toBe(
      'Anywhere | Ctrl+Shift+Space | Quick-add a task, even when the app is in the tray',
    );
    expect(lines.some((l) => l.includes('Cmd'))).toBe(false);
    expect(lines.at(-1)).toBe(last);
  });
});
