import { describe, expect, it } from 'vitest';
import { platformTexts } from './platform';
import {
  HOURS,
  hotkeyNote,
  hourLabel,
  launchSwitch,
  parseHotkeyProblem,
  parseStartupState,
  quietHoursNote,
  refreshLabel,
} from './settingsView';
import { POLL_SECONDS_CHOICES } from './settings';

describe('labels', () => {
  it.each([
    [0, '12:00 AM'],
    [1, '1:00 AM'],
    [9, '9:00 AM'],
    [11, '11:00 AM'],
    [12, '12:00 PM'],
    [13, '1:00 PM'],
    [22, '10:00 PM'],
    [23, '11:00 PM'],
  ])('hour %i reads %s', (h, want) => expect(hourLabel(h)).toBe(want));

  it('offers 24 distinct hours', () => {
    expect(new Set(HOURS.map(hourLabel)).size).toBe(24);
  });

  it('reads the four refresh choices', () => {
    expect(POLL_SECONDS_CHOICES.map(refreshLabel)).toEqual([
      '30 seconds',
      '1 minute',
      '2 minutes',
      '5 minutes',
    ]);
  });

  it.each([
    [8, 8, 'Matching times mean no quiet period.'],
    [22, 8, 'A blocked agent notifies you once, not repeatedly.'],
  ])('quiet hours %i to %i', (s, e, want) => expect(quietHoursNote(s, e)).toBe(want));
});

describe('launch-at-login switch', () => {
  const linux = platformTexts('linux');
  it.each([
    ['no state yet: the stored flag', null, true, false, { checked: true, disabled: false }],
    [
      'the shell wins over the stored flag',
      { enabled: true, locked: false },
      false,
      false,
      { checked: true, disabled: false },
    ],
    [
      'locked: off and disabled',
      { enabled: false, locked: true },
      true,
      false,
      { checked: false, disabled: true },
    ],
    [
      'busy: disabled',
      { enabled: false, locked: false },
      false,
      true,
      { checked: false, disabled: true },
    ],
  ])('%s', (_n, known, stored, busy, want) => {
    expect(launchSwitch(known, stored, busy, linux)).toMatchObject(want);
  });

  it.each([
    [
      'linux',
      true,
      "Turned off in your desktop's startup applications settings. Turn it back on there.",
    ],
    ['linux', false, 'Start Brevora Tasks in the tray when you log in.'],
    [
      'macos',
      true,
      'Turned off in System Settings, under General > Login Items. Turn it back on there.',
    ],
    ['macos', false, 'Start Brevora Tasks in the menu bar when you log in.'],
    ['windows', false, 'Start Brevora Tasks in the tray when you sign in to Windows.'],
  ] as const)('%s hint, locked %s', (p, locked, hint) => {
    expect(launchSwitch({ enabled: false, locked }, false, false, platformTexts(p)).hint).toBe(
      hint,
    );
  });

  it.each([
    [
      { enabled: true, locked: false, mechanism: 'login-item' },
      { enabled: true, locked: false },
    ],
    [{ enabled: false }, { enabled: false, locked: false }],
    [{ enabled: 'yes' }, null],
    [null, null],
  ])('reads the shell answer %j', (raw, want) => {
    const got = parseStartupState(raw);
    if (want === null) expect(got).toBeNull();
    else expect(got).toMatchObject(want);
  });
});

describe('hotkeyNote', () => {
  const text = (n: ReturnType<typeof hotkeyNote>) => n.parts.map((p) => p.text).join('');
  it.each([
    ['macos', null, false, 'Global hotkey: Cmd+Shift+Space. Press Fn twice to dictate.'],
    ['linux', null, false, 'Global hotkey: Ctrl+Shift+Space.'],
    [
      'macos',
      { accelerator: 'Cmd+Shift+Space', reason: 'in-use' },
      true,
      'Global hotkey (Cmd+Shift+Space) is in use by another app, so it will not open quick add. Use the menu bar menu’s “Quick add” instead. Press Fn twice to dictate.',
    ],
    [
      'linux',
      { accelerator: 'Ctrl+Shift+Space', reason: 'in-use' },
      true,
      'Global hotkey (Ctrl+Shift+Space) is in use by another app, so it will not open quick add. Use the tray menu’s “Quick add” instead.',
    ],
    [
      'linux',
      { accelerator: 'Ctrl+Shift+Space', reason: 'no-portal' },
      true,
      'Global hotkey (Ctrl+Shift+Space) needs a global shortcuts service, which this desktop does not offer, so it will not open quick add. Use the tray menu’s “Quick add” instead.',
    ],
    [
      'linux',
      { accelerator: 'Ctrl+Shift+Space', reason: 'declined' },
      true,
      'Global hotkey (Ctrl+Shift+Space) was not allowed when your desktop asked, so it will not open quick add. Use the tray menu’s “Quick add” instead.',
    ],
    [
      'linux',
      { accelerator: 'Ctrl+Shift+Space', reason: 'revoked' },
      true,
      'Global hotkey (Ctrl+Shift+Space) was turned off by your desktop, so it no longer opens quick add. Use the tray menu’s “Quick add” instead.',
    ],
    [
      'linux',
      { accelerator: 'Ctrl+Shift+Space', reason: 'failed' },
      true,
      'Global hotkey (Ctrl+Shift+Space) could not be set up, so it will not open quick add. Use the tray menu’s “Quick add” instead.',
    ],
    ['windows', null, false, 'Global hotkey: Ctrl+Shift+Space. Press Win+H in the box to dictate.'],
  ] as const)('%s with problem %j', (p, problem, warning, want) => {
    const note = hotkeyNote(problem, platformTexts(p));
    expect(note.warning).toBe(warning);
    expect(text(note)).toBe(want);
  });
});

describe('parseHotkeyProblem', () => {
  const ACC = 'CmdOrCtrl+Shift+Space';
  it.each([
    [
      { accelerator: ACC, reason: 'in-use' },
      { accelerator: ACC, reason: 'in-use' },
    ],
    [
      { accelerator: ACC, reason: 'no-portal' },
      { accelerator: ACC, reason: 'no-portal' },
    ],
    [
      { accelerator: ACC, reason: 'declined' },
      { accelerator: ACC, reason: 'declined' },
    ],
    [
      { accelerator: ACC, reason: 'revoked' },
      { accelerator: ACC, reason: 'revoked' },
    ],
    [
      { accelerator: ACC, reason: 'failed' },
      { accelerator: ACC, reason: 'failed' },
    ],
    [
      { accelerator: ACC, reason: 'melted' },
      { accelerator: ACC, reason: 'failed' },
    ],
    [{ accelerator: ACC }, { accelerator: ACC, reason: 'failed' }],
    [ACC, { accelerator: ACC, reason: 'in-use' }],
    ['', null],
    [{ accelerator: '', reason: 'in-use' }, null],
    [{ reason: 'in-use' }, null],
    [null, null],
    [42, null],
  ])('%j reads as %j', (value, want) => {
    expect(parseHotkeyProblem(value)).toEqual(want);
  });
});
