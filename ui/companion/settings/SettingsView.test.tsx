import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { defaultSettings, type Settings } from '../../core/settings';
import type { HotkeyProblem } from '../../core/settingsView';
import type { SettingsShell } from '../../state/settingsShell';
import { SettingsView } from './SettingsView';

const PROJECTS = [
  { id: 'p1', name: 'Website', color: '#22c55e' },
  { id: 'p2', name: 'Site visit', color: null },
];

function shellWith(over: Partial<SettingsShell> = {}): SettingsShell {
  return {
    getStartupState: vi.fn(async () => ({
      enabled: false,
      locked: false,
      mechanism: 'login-item',
    })),
    setStartupEnabled: vi.fn(async (enabled: boolean) => ({ enabled, locked: false })),
    appVersion: vi.fn(async () => '0.3.5'),
    ...over,
  };
}

function setup(
  opts: {
    initial?: Partial<Settings>;
    shell?: SettingsShell;
    hotkeyProblem?: HotkeyProblem | null;
  } = {},
) {
  const writes: Partial<Settings>[] = [];
  const onOpenFeedback = vi.fn();
  const onClose = vi.fn();
  function Harness() {
    const [settings, setSettings] = useState<Settings>({ ...defaultSettings(), ...opts.initial });
    return (
      <SettingsView
        settings={settings}
        write={(changes) => {
          writes.push(changes);
          setSettings((s) => ({ ...s, ...changes }));
        }}
        projects={PROJECTS}
        onClose={onClose}
        onOpenFeedback={onOpenFeedback}
        hotkeyProblem={opts.hotkeyProblem ?? null}
        shell={opts.shell ?? shellWith()}
        loadUpdater={async () => ({ checkForUpdate: async () => null })}
      />
    );
  }
  render(<Harness />);
  return { writes, onOpenFeedback, onClose };
}

const section = (name: string) => screen.getByRole('region', { name });

describe('SettingsView', () => {
  it('shows the six sections in order under "Settings" with "Back"', async () => {
    const { onClose } = setup();
    expect(screen.getByRole('heading', { level: 1, name: 'Settings' })).toBeInTheDocument();
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      'Quick add',
      'Agents',
      'Reminders',
      'App',
      'AI',
      'About',
    ]);
    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(onClose).toHaveBeenCalled();
    expect(await within(section('About')).findByText('Version 0.3.5')).toBeInTheDocument();
  });

  it('writes each control at once, numbers for selectors', async () => {
    const user = userEvent.setup();
    const { writes } = setup();
    await user.click(screen.getByRole('switch', { name: 'Daily reminder' }));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Remind at' }), '12:00 PM');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Refresh every' }), '5 minutes');
    await user.click(screen.getByRole('button', { name: 'Dark' }));
    await user.click(screen.getByRole('switch', { name: 'Tell me when an agent is blocked' }));
    expect(writes).toEqual([
      { remindersEnabled: true },
      { reminderHour: 12 },
      { pollSeconds: 300 },
      { theme: 'dark' },
      { agentAlertsEnabled: false },
    ]);
    expect(screen.getByRole('button', { name: 'Dark' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'System' })).toHaveAttribute('aria-pressed', 'false');
    expect(screen.queryByRole('combobox', { name: 'Quiet hours start' })).toBeNull();
  });

  it('reads matching quiet hours as no quiet period', async () => {
    const user = userEvent.setup();
    setup({ initial: { quietHoursStart: 8, quietHoursEnd: 9 } });
    const agents = section('Agents');
    expect(agents).toHaveTextContent('A blocked agent notifies you once, not repeatedly.');
    const end = within(agents).getByRole('combobox', { name: 'Quiet hours end' });
    expect(within(end).getAllByRole('option')[0]).toHaveTextContent('12:00 AM');
    await user.selectOptions(end, '8:00 AM');
    expect(agents).toHaveTextContent('Matching times mean no quiet period.');
  });

  it('stores and clears the default project with its name', async () => {
    const user = userEvent.setup();
    const { writes } = setup();
    await user.click(screen.getByRole('button', { name: /Default project/ }));
    await user.click(await screen.findByRole('option', { name: /Website/ }));
    await user.click(screen.getByRole('button', { name: /Default project/ }));
    await user.click(await screen.findByRole('option', { name: /First project/ }));
    expect(writes).toEqual([
      { defaultProjectId: 'p1', defaultProjectName: 'Website' },
      { defaultProjectId: null, defaultProjectName: null },
    ]);
  });

  it('takes the shell launch-at-login state over the stored flag and stores it', async () => {
    const shell = shellWith({ getStartupState: async () => ({ enabled: true, locked: false }) });
    const { writes } = setup({ shell });
    const sw = screen.getByRole('switch', { name: 'Launch at startup' });
    await waitFor(() => expect(sw).toHaveAttribute('aria-checked', 'true'));
    expect(writes).toEqual([{ launchAtStartup: true }]);
    expect(section('App')).toHaveTextContent('Start Brevora Tasks in the tray when you log in.');
  });

  it('shows a locked state off and disabled with the hint to the desktop settings', async () => {
    setup({
      initial: { launchAtStartup: true },
      shell: shellWith({ getStartupState: async () => ({ enabled: false, locked: true }) }),
    });
    const sw = screen.getByRole('switch', { name: 'Launch at startup' });
    await waitFor(() => expect(sw).toBeDisabled());
    expect(sw).toHaveAttribute('aria-checked', 'false');
    expect(section('App')).toHaveTextContent(
      "Turned off in your desktop's startup applications settings. Turn it back on there.",
    );
  });

  it('switches launch at login through the shell; a failure keeps the known state', async () => {
    const user = userEvent.setup();
    const setStartupEnabled = vi
      .fn<(enabled: boolean) => Promise<unknown>>()
      .mockResolvedValueOnce({ enabled: true, locked: false })
      .mockRejectedValueOnce('Could not change the login item: read-only');
    const { writes } = setup({ shell: shellWith({ setStartupEnabled }) });
    const sw = screen.getByRole('switch', { name: 'Launch at startup' });
    await user.click(sw);
    await waitFor(() => expect(sw).toHaveAttribute('aria-checked', 'true'));
    await user.click(sw);
    await waitFor(() => expect(sw).toBeEnabled());
    expect(sw).toHaveAttribute('aria-checked', 'true');
    expect(setStartupEnabled.mock.calls).toEqual([[true], [false]]);
    expect(writes).toEqual([{ launchAtStartup: true }]);
  });

  it('a failed state query leaves the stored flag shown and the switch enabled', async () => {
    setup({
      initial: { launchAtStartup: true },
      shell: shellWith({ getStartupState: async () => Promise.reject('no') }),
    });
    const sw = screen.getByRole('switch', { name: 'Launch at startup' });
    await waitFor(() => expect(sw).toHaveAttribute('aria-checked', 'true'));
    expect(sw).toBeEnabled();
  });

  it.each([
    [null, 'Global hotkey: Ctrl+Shift+Space.'],
    [
      { accelerator: 'Ctrl+Shift+Space', reason: 'in-use' },
      'Global hotkey (Ctrl+Shift+Space) is in use by another app, so it will not open quick add. Use the tray menu’s “Quick add” instead.',
    ],
    [
      { accelerator: 'Ctrl+Shift+Space', reason: 'revoked' },
      'Global hotkey (Ctrl+Shift+Space) was turned off by your desktop, so it no longer opens quick add. Use the tray menu’s “Quick add” instead.',
    ],
  ] as const)('hotkey problem %j gives the note', (problem, text) => {
    setup({ hotkeyProblem: problem });
    expect(section('Quick add')).toHaveTextContent(text);
  });

  it('has the update row, the AI notes with Ctrl, and opens the feedback form', async () => {
    const user = userEvent.setup();
    const { onOpenFeedback } = setup();
    expect(section('AI')).toHaveTextContent('(or Ctrl+Shift+D) in the comment box.');
    expect(section('AI')).toHaveTextContent(
      'The sparkle button beside "Add a task" turns e.g. "ship the beta by Friday, high priority" into a dated, prioritized task.',
    );
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(
      await within(section('About')).findByText('You are on the latest version.'),
    ).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Send feedback' }));
    expect(onOpenFeedback).toHaveBeenCalled();
  });
});
