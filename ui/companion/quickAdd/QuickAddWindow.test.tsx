import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { normalizeProject, type StoredToken } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { readSettings, SETTINGS_KEY } from '../../core/settings';
import { memoryStorage } from '../../core/testing/memoryStorage';
import type { QuickAddWindowDeps } from '../../state/useQuickAddWindow';
import { QuickAddWindow } from './QuickAddWindow';

const TOKEN: StoredToken = {
  access_token: 'tok',
  expires_at: null,
  org_id: 'org-1',
  org_name: 'Acme',
  user_id: 'u1',
  email: 'a@example.com',
  client_id: 'c',
} as unknown as StoredToken;

function setup({
  signedIn = true,
  listProjects,
  settings = { defaultProjectId: 'p2', defaultProjectName: 'Beta' },
}: {
  signedIn?: boolean;
  listProjects?: ServiceClient['listProjects'];
  settings?: Record<string, unknown>;
} = {}) {
  const calls: string[] = [];
  let active: string | null = signedIn ? 'org-1' : null;
  const createTask = vi.fn(async () => ({}));
  const client = {
    listProjects:
      listProjects ??
      (async () => ({
        projects: [
          normalizeProject({ id: 'p1', name: 'Alpha', status: 'ACTIVE' }),
          normalizeProject({ id: 'p2', name: 'Beta', status: 'PLANNING' }),
          normalizeProject({ id: 'p3', name: 'Done one', status: 'COMPLETED' }),
          normalizeProject({ id: 'p4', name: 'Dropped', status: 'cancelled' }),
        ],
        total: 4,
      })),
    createTask,
  } as unknown as ServiceClient;
  const storage = memoryStorage({ [SETTINGS_KEY]: JSON.stringify(settings) });
  const deps: QuickAddWindowDeps = {
    invoke: (async (command: string) => {
      calls.push(command);
      if (command === 'get_active_org') return active;
      if (command === 'load_token') return TOKEN;
      return null;
    }) as QuickAddWindowDeps['invoke'],
    makeClient: vi.fn(() => client),
    storage,
  };
  render(<QuickAddWindow deps={deps} />);
  return {
    deps,
    calls,
    createTask,
    storage,
    user: userEvent.setup(),
    signOut: () => (active = null),
  };
}

const field = () => screen.findByRole('textbox', { name: 'Add a task' });
const chooser = () => screen.getByRole('button', { name: /^Project: / });
const options = () => screen.getAllByRole('option').map((o) => o.textContent);

describe('quick-add window', () => {
  it('shows Loading… first, then the focused field with open projects only', async () => {
    setup();
    expect(screen.getByRole('status')).toHaveTextContent('Loading…');
    expect(await field()).toHaveFocus();
    expect(chooser()).toHaveAccessibleName('Project: Beta');
    await userEvent.click(chooser());
    expect(options()).toEqual(['Alpha', 'Beta']);
    expect(screen.queryByRole('button', { name: 'Save as idea' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Parse this text' })).toBeInTheDocument();
  });

  it('signed out: the sentence and no field', async () => {
    setup({ signedIn: false });
    expect(
      await screen.findByText('Sign in to Brevora Tasks first, then this quick-add works.'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('a failed project list leaves no projects and asks for one', async () => {
    setup({ listProjects: () => Promise.reject(new Error('down')), settings: {} });
    await userEvent.setup().type(await field(), 'x{Enter}');
    expect(screen.getByRole('alert')).toHaveTextContent('Pick a project first.');
  });

  it('creates with the five fields, hides, and remembers the project as recent', async () => {
    const { createTask, calls, storage, user } = setup();
    await user.type(await field(), 'Call the supplier tomorrow urgent{Tab}{Enter}');
    await waitFor(() => expect(calls).toContain('hide_quick_add'));
    expect(createTask).toHaveBeenCalledWith({
      projectId: 'p2',
      title: 'Call the supplier',
      description: null,
      dueDate: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/),
      priority: 'CRITICAL',
    });
    expect(readSettings(storage).recentProjectIds).toEqual(['p2']);
  });

  it('picking a project writes the default straight to storage', async () => {
    const { storage, user } = setup();
    await field();
    await user.click(chooser());
    await user.click(screen.getByRole('option', { name: 'Alpha' }));
    expect(readSettings(storage)).toMatchObject({
      defaultProjectId: 'p1',
      defaultProjectName: 'Alpha',
    });
  });

  it('chooses with the shared chooser: recent first, searchable, Escape closes only the list', async () => {
    const { calls, user } = setup({
      settings: { defaultProjectId: 'p1', recentProjectIds: ['p2', 'p3'] },
    });
    await field();
    await user.click(chooser());
    // Recent first (a closed recent project is not offered), then the rest by name.
    expect(screen.getByText('Recent')).toBeInTheDocument();
    expect(options()).toEqual(['Beta', 'Alpha']);
    const search = screen.getByRole('combobox', { name: 'Search projects' });
    expect(search).toHaveFocus();
    await user.keyboard('bet');
    expect(options()).toEqual(['Beta']);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(calls).not.toContain('hide_quick_add');
    expect(chooser()).toHaveAccessibleName('Project: Alpha');
    await user.click(chooser());
    await user.keyboard('bet{Enter}');
    expect(chooser()).toHaveAccessibleName('Project: Beta');
  });

  it('keeps the text on blur; reads the session again on focus', async () => {
    const { calls, signOut } = setup();
    const input = await field();
    fireEvent.change(input, { target: { value: 'half typed' } });
    act(() => void window.dispatchEvent(new Event('blur')));
    // The shell hides the window on blur; a request from here could hide a later showing.
    expect(calls).not.toContain('hide_quick_add');
    expect(input).toHaveValue('half typed');
    const reads = calls.filter((c) => c === 'get_active_org').length;
    act(() => void window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(calls.filter((c) => c === 'get_active_org').length).toBe(reads + 1));
    expect(await field()).toHaveValue('half typed');
    signOut();
    act(() => void window.dispatchEvent(new Event('focus')));
    expect(
      await screen.findByText('Sign in to Brevora Tasks first, then this quick-add works.'),
    ).toBeInTheDocument();
  });

  it('Escape in the field clears it and hides the window', async () => {
    const { calls, user } = setup();
    const input = await field();
    await user.type(input, 'drop me{Escape}');
    expect(input).toHaveValue('');
    expect(calls).toContain('hide_quick_add');
  });

  it('Escape hides the window only once the key is handled', async () => {
    // Hidden while the web view still waits to hear about the key, the window would swallow
    // the first key typed into it the next time it shows.
    const { calls } = setup();
    const input = await field();
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(calls).not.toContain('hide_quick_add');
    await waitFor(() => expect(calls).toContain('hide_quick_add'));
  });

  it('reads the stored settings again when it redraws', async () => {
    const { storage, user } = setup();
    const input = await field();
    await user.type(input, 'x');
    storage.setItem(SETTINGS_KEY, JSON.stringify({ defaultProjectId: 'p1' }));
    act(() => void window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(chooser()).toHaveAccessibleName('Project: Alpha'));
    expect(input).toHaveValue('x');
  });
});
