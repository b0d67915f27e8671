// @vitest-environment node
import {
  isTypingTarget,
  listKeyAction,
  paletteMayOpen,
  windowKeyAction,
  type KeyPress,
} from './keys';
import { runActions as run } from '../testing/mainWindowActions';
import type { MainWindowAction } from './windowState';

const press = (over: Partial<KeyPress>): KeyPress => ({
  key: 'a',
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  repeat: false,
  target: { tagName: 'BODY' },
  ...over,
});

describe('keys', () => {
  it.each([
    [{ tagName: 'INPUT', type: 'text' }, true],
    [{ tagName: 'INPUT', type: 'search' }, true],
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'TEXTAREA' }, true],
    [{ tagName: 'SELECT' }, true],
    [{ tagName: 'DIV', isContentEditable: true }, true],
    [{ tagName: 'BUTTON' }, false],
  ])('%j takes typing: %s', (target, want) => expect(isTypingTarget(target)).toBe(want));

  it.each([
    [press({ key: '?', shiftKey: true }), 'shortcuts'],
    [press({ key: '?', target: { tagName: 'INPUT' } }), null],
    [press({ key: '?', ctrlKey: true }), null],
    [press({ key: 'k', ctrlKey: true }), 'palette'],
    [press({ key: 'K', metaKey: true, shiftKey: true }), 'palette'],
    [press({ key: 'k', ctrlKey: true, target: { tagName: 'TEXTAREA' } }), 'palette'],
    [press({ key: 'k' }), null],
  ])('window key %#', (p, want) => expect(windowKeyAction(p)).toBe(want));

  // Behind a modal dialog (a project card, a confirmation, the help itself) neither window key
  // opens anything; Ctrl+K still closes the palette when the palette is the dialog.
  it.each<[KeyPress, boolean, ReturnType<typeof windowKeyAction>]>([
    [press({ key: '?', shiftKey: true, modalOpen: true }), false, null],
    [press({ key: 'k', ctrlKey: true, modalOpen: true }), false, null],
    [press({ key: 'K', metaKey: true, modalOpen: true }), false, null],
    [press({ key: 'k', ctrlKey: true, modalOpen: true }), true, 'palette'],
    [press({ key: '?', modalOpen: true }), true, null],
    [press({ key: '?', modalOpen: false }), false, 'shortcuts'],
  ])('window key behind a dialog %#', (p, paletteOpen, want) =>
    expect(windowKeyAction(p, paletteOpen)).toBe(want),
  );

  it.each<[KeyPress, ReturnType<typeof listKeyAction>]>([
    [press({ key: '/' }), 'focusQuickAdd'],
    [press({ key: '/', target: { tagName: 'INPUT' } }), null],
    [press({ key: 'j' }), 'j'],
    [press({ key: 'J', shiftKey: true }), null],
    [press({ key: 'j', ctrlKey: true }), null],
    [press({ key: 'x', repeat: true }), null],
    [press({ key: 'k', repeat: true }), 'k'],
    [press({ key: 's', target: { tagName: 'DIV', isContentEditable: true } }), null],
    // Behind a modal dialog (the shortcuts help, a project card, a confirmation) the list is deaf.
    ...['/', 'j', 'k', 'x', 's'].map((key): [KeyPress, null] => [
      press({ key, modalOpen: true }),
      null,
    ]),
    [press({ key: 'x', modalOpen: false }), 'x'],
  ])('list key %#', (p, want) => expect(listKeyAction(p)).toBe(want));

  it.each<[string, MainWindowAction[], boolean]>([
    ['fresh window', [], true],
    ['settings open', [{ type: 'settings', open: true }], false],
    ['a task open', [{ type: 'openTask', taskId: 't' }], false],
    [
      'issue detail',
      [
        { type: 'tab', tab: 'issues' },
        { type: 'issuesView', view: { kind: 'detail', issueId: 'i' } },
      ],
      false,
    ],
    ['issues list', [{ type: 'tab', tab: 'issues' }], true],
  ])('the palette may open with %s: %s', (_, actions, want) => {
    expect(paletteMayOpen(run(actions))).toBe(want);
  });
});
