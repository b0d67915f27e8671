// Which parts of the window draw again when the task list changes. Renders are counted through
// what each part computes while drawing (its entries, its project counts) and through slots that
// count their own renders.

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as navigation from '../../core/mainWindow/navigation';
import type { Task } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { createSettingsHolder } from '../../core/settings';
import * as sidebarProjects from '../../core/sidebarProjects';
import { memoryStorage } from '../../core/testing/memoryStorage';
import { useMainWindowFrame } from '../../state/mainWindowApi';
import { SettingsContext } from '../../state/useSettings';
import { CompanionHostProvider } from '../../shared/CompanionHost';
import * as focusBrief from '../../tasks/focusBrief/FocusBrief';
import * as quickAdd from '../../tasks/quickAdd/QuickAddField';
import {
  fakeClient,
  makeHost,
  SESSION,
  setWindowWidth,
  task,
} from '../../tasks/testing/mainWindowFixture';
import { MainWindow } from './MainWindow';
import { viewSlots } from './viewSlots';

vi.mock('../../core/mainWindow/navigation', async (original) => {
  const real = await original<typeof navigation>();
  return { ...real, sidebarEntries: vi.fn(real.sidebarEntries) };
});
vi.mock('../../tasks/quickAdd/QuickAddField', async (original) => {
  const real = await original<typeof quickAdd>();
  return { ...real, QuickAddField: vi.fn(real.QuickAddField) };
});
vi.mock('../../tasks/focusBrief/FocusBrief', async (original) => {
  const real = await original<typeof focusBrief>();
  return { ...real, FocusBrief: vi.fn(real.FocusBrief) };
});
vi.mock('../../core/sidebarProjects', async (original) => {
  const real = await original<typeof sidebarProjects>();
  return { ...real, sidebarProjects: vi.fn(real.sidebarProjects) };
});

vi.setConfig({ testTimeout: 20_000 });

const renders = { recap: 0, background: 0 };

/** Above the list in the tasks tab, reading nothing: draws when the tab's view draws. */
function CountingRecap() {
  renders.recap++;
  return null;
}

/** Periodic work that reads only the window's state. */
function CountingBackground() {
  useMainWindowFrame();
  renders.background++;
  return null;
}

const slots = { recapCard: viewSlots.recapCard, background: viewSlots.background };
beforeEach(() => {
  localStorage.clear();
  viewSlots.recapCard = CountingRecap;
  viewSlots.background = [CountingBackground];
});
afterEach(() => {
  viewSlots.recapCard = slots.recapCard;
  viewSlots.background = slots.background;
});

function renderWindow(client: ReturnType<typeof fakeClient>) {
  setWindowWidth(1280);
  const queryClient = new QueryClient({
    defaultOptions: { queries: { retry: false, refetchOnWindowFocus: false } },
  });
  render(
    <CompanionHostProvider host={makeHost()}>
      <SettingsContext.Provider value={createSettingsHolder(memoryStorage())}>
        <QueryClientProvider client={queryClient}>
          <MainWindow
            session={SESSION}
            signOut={vi.fn()}
            applyAuthFailure={vi.fn()}
            client={client as unknown as ServiceClient}
          />
        </QueryClientProvider>
      </SettingsContext.Provider>
    </CompanionHostProvider>,
  );
}

const sidebarDraws = () => vi.mocked(navigation.sidebarEntries).mock.calls.length;
const projectDraws = () => vi.mocked(sidebarProjects.sidebarProjects).mock.calls.length;
const quickAddDraws = () => vi.mocked(quickAdd.QuickAddField).mock.calls.length;
const briefDraws = () => vi.mocked(focusBrief.FocusBrief).mock.calls.length;

describe('completing a task', () => {
  it('draws the sidebar once for its changed counts, and not the tab view, the parts of the list that do not show it, or background work', async () => {
    const done = task({ id: 'a', title: 'Write the brief', dueDate: null, status: 'DONE' });
    let tasks: Task[] = [
      task({ id: 'a', title: 'Write the brief', dueDate: null }),
      task({ id: 'b', title: 'Review the deck', dueDate: null }),
    ];
    const client = fakeClient([], {
      listMyTasks: async () => ({ tasks, total: tasks.length }),
      completeTask: async () => {
        tasks = [done, tasks[1]!];
        return done;
      },
    });
    renderWindow(client);
    const sidebar = screen.getByRole('navigation', { name: 'Sidebar' });
    await within(sidebar).findByRole('button', { name: 'Website 2' });
    await within(sidebar).findByRole('button', { name: 'My tasks 2' });
    // Let every first fetch settle before counting.
    await waitFor(() => expect(client.listDelegatedToAgents).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 50));

    const before = {
      sidebar: sidebarDraws(),
      projects: projectDraws(),
      quickAdd: quickAddDraws(),
      brief: briefDraws(),
      ...renders,
    };
    const row = screen.getByText('Write the brief').closest('.task-row') as HTMLElement;
    await userEvent.click(within(row).getByRole('button', { name: 'Mark done' }));
    await within(sidebar).findByRole('button', { name: 'My tasks 1' });
    await within(sidebar).findByRole('button', { name: 'Website 1' });
    await waitFor(() => expect(client.listMyTasks.mock.calls.length).toBeGreaterThan(1));
    await new Promise((resolve) => setTimeout(resolve, 150));

    expect({
      sidebar: sidebarDraws() - before.sidebar,
      projects: projectDraws() - before.projects,
      quickAdd: quickAddDraws() - before.quickAdd,
      brief: briefDraws() - before.brief,
      recap: renders.recap - before.recap,
      background: renders.background - before.background,
    }).toEqual({ sidebar: 1, projects: 1, quickAdd: 0, brief: 0, recap: 0, background: 0 });
  });
});
