import { fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { CommandPalette } from './CommandPalette';
import { ShortcutsHelp } from './ShortcutsHelp';

const COMMANDS = [
  { id: 'nav-tasks', label: 'Go to My tasks', hint: null },
  { id: 'act-settings', label: 'Open Settings', hint: null },
  { id: 'act-shortcuts', label: 'Keyboard shortcuts', hint: '?' },
  { id: 'task-1', label: 'Sweep the terrace, tidy up nails and glass', hint: 'Site visit' },
  ...Array.from({ length: 12 }, (_, i) => ({ id: `task-x${i}`, label: `Filler ${i}`, hint: null })),
];

function renderPalette() {
  const onRun = vi.fn();
  const onClose = vi.fn();
  render(<CommandPalette commands={COMMANDS} onRun={onRun} onClose={onClose} />);
  const box = screen.getByRole('combobox', { name: 'Command palette search' });
  const options = () =>
    within(screen.getByRole('listbox', { name: 'Commands' })).queryAllByRole('option');
  const highlighted = () => options().find((o) => o.getAttribute('aria-selected') === 'true');
  return { onRun, onClose, box, options, highlighted };
}

describe('CommandPalette', () => {
  it('opens with an empty query, twelve commands in order, the first highlighted and focused', () => {
    const { box, options, highlighted } = renderPalette();
    expect(screen.getByRole('dialog', { name: 'Command palette' })).toBeInTheDocument();
    expect(box).toHaveFocus();
    expect(box).toHaveAttribute('placeholder', 'Type a command or search tasks…');
    expect(options()).toHaveLength(12);
    expect(options()[0]).toHaveTextContent('Go to My tasks');
    expect(highlighted()).toBe(options()[0]);
    expect(options()[2]).toHaveTextContent('Keyboard shortcuts?');
  });

  it('ranks "settings", runs the highlight on Enter and re-highlights the first on typing', async () => {
    const user = userEvent.setup();
    const { box, options, highlighted, onRun } = renderPalette();
    await user.type(box, '{ArrowDown}{ArrowDown}');
    expect(highlighted()).toBe(options()[2]);
    await user.type(box, 'settings');
    expect(options().map((o) => o.textContent)).toEqual([
      'Open Settings',
      'Sweep the terrace, tidy up nails and glassSite visit',
    ]);
    expect(highlighted()).toHaveTextContent('Open Settings');
    await user.keyboard('{Enter}');
    expect(onRun).toHaveBeenCalledWith('act-settings');
  });

  it('stops the highlight at both ends, and Enter does nothing without results', async () => {
    const user = userEvent.setup();
    const { box, options, highlighted, onRun } = renderPalette();
    await user.type(box, 'terrace{ArrowDown}{ArrowDown}');
    expect(highlighted()).toBe(options()[0]);
    await user.keyboard('{ArrowUp}');
    expect(highlighted()).toBe(options()[0]);
    await user.clear(box);
    await user.type(box, 'zzz');
    expect(options()).toHaveLength(0);
    expect(screen.getByText('No matches')).toBeInTheDocument();
    await user.keyboard('{Enter}');
    expect(onRun).not.toHaveBeenCalled();
  });

  it('runs a clicked result; Escape and a press on the backdrop close', async () => {
    const user = userEvent.setup();
    const { box, onRun, onClose } = renderPalette();
    await user.click(screen.getByRole('option', { name: /Keyboard shortcuts/ }));
    expect(onRun).toHaveBeenCalledWith('act-shortcuts');
    await user.type(box, '{Escape}');
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('ShortcutsHelp', () => {
  it('lists the groups with the Linux wording', () => {
    render(<ShortcutsHelp onClose={() => {}} />);
    const dialog = screen.getByRole('dialog', { name: 'Keyboard shortcuts' });
    expect(within(dialog).getByRole('heading', { name: 'Keyboard shortcuts' })).toBeInTheDocument();
    expect(
      within(dialog)
        .getAllByRole('heading', { level: 3 })
        .map((h) => h.textContent),
    ).toEqual(['Anywhere', 'Task list', 'AI', 'Adding and writing']);
    const anywhere = within(screen.getByRole('region', { name: 'Anywhere' })).getAllByRole(
      'listitem',
    );
    expect(anywhere[0]).toHaveTextContent(
      'CtrlShiftSpaceQuick-add a task, even when the app is in the tray',
    );
    expect(dialog).not.toHaveTextContent('Cmd');
    expect(dialog).not.toHaveTextContent('Dictate');
  });

  it('takes Escape before any other handler and closes only itself', async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    const behind = vi.fn();
    window.addEventListener('keydown', behind);
    document.addEventListener('keydown', behind, true);
    try {
      render(<ShortcutsHelp onClose={onClose} />);
      await user.keyboard('{Escape}');
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(behind).not.toHaveBeenCalled();
      await user.click(screen.getByRole('button', { name: 'Close' }));
      expect(onClose).toHaveBeenCalledTimes(2);
    } finally {
      window.removeEventListener('keydown', behind);
      document.removeEventListener('keydown', behind, true);
    }
  });
});
