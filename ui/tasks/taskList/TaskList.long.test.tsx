// A long list draws only the rows near the view. jsdom has no layout, so each element here is
// 40 px tall, the scrolling box shows 400 px, and the box's scroll offset is set by hand.
import { act, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setClock } from '../../core/clock';
import { fakeClient, renderInMainWindow, task } from '../testing/mainWindowFixture';
import { TaskList } from './TaskList';

vi.setConfig({ testTimeout: 30_000 });

const NOW = new Date(2026, 2, 11, 10, 0, 0).getTime();
const OVERDUE = 150;
const UNDATED = 150;
const TASKS = [
  ...Array.from({ length: OVERDUE }, (_, i) =>
    task({ id: `o${i}`, title: `Overdue ${i}`, dueDate: '2026-03-02' }),
  ),
  ...Array.from({ length: UNDATED }, (_, i) => task({ id: `n${i}`, title: `Undated ${i}` })),
];

let scrolled = 0;

beforeEach(() => {
  localStorage.clear();
  setClock(() => NOW);
  scrolled = 0;
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
  // The sections move up as the box scrolls; everything else stays where it is.
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
    this: HTMLElement,
  ) {
    const top = this.classList.contains('task-sections') ? -scrolled : 0;
    return DOMRect.fromRect({ x: 0, y: top, width: 800, height: 40 });
  });
});
afterEach(() => {
  setClock(null);
  vi.restoreAllMocks();
});

async function longList() {
  const view = renderInMainWindow(
    <div data-testid="scroller" style={{ overflowY: 'auto' }}>
      <TaskList />
    </div>,
    fakeClient(TASKS),
  );
  await screen.findByText('Overdue 0');
  const scroller = screen.getByTestId('scroller');
  Object.defineProperty(scroller, 'scrollTop', { get: () => scrolled, configurable: true });
  const scrollTo = (top: number) =>
    act(() => {
      scrolled = top;
      fireEvent.scroll(scroller);
    });
  return { ...view, scroller, scrollTo };
}

const rows = () => [...document.querySelectorAll<HTMLElement>('li[data-task-id]')];
const ids = () => rows().map((li) => li.dataset.taskId);

describe('a long list', () => {
  it('draws the rows in view with their place in the section, and every heading', async () => {
    await longList();
    const drawn = rows();
    expect(drawn.length).toBeGreaterThan(5);
    expect(drawn.length).toBeLessThan(60);
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      `Overdue · ${OVERDUE}`,
      `No date · ${UNDATED}`,
    ]);
    // In document order, each with its position among the section's rows.
    expect(ids().slice(0, 3)).toEqual(['o0', 'o1', 'o2']);
    expect(drawn[1]).toHaveAttribute('aria-posinset', '2');
    expect(drawn[1]).toHaveAttribute('aria-setsize', String(OVERDUE));
    // The rows left out keep their space, hidden from assistive technology.
    const section = screen.getByRole('region', { name: 'Overdue' });
    const listed = within(section).getAllByRole('listitem');
    expect(listed.every((li) => li.dataset.taskId !== undefined)).toBe(true);
    expect(section.querySelector('.task-rows-gap')).toHaveAttribute('aria-hidden', 'true');
  });

  it('keeps as much space for the rows left out as the drawn rows take', async () => {
    await longList();
    // Every row is 40 px tall with 1 px between rows: the rows left out take 41 px each.
    for (const name of ['Overdue', 'No date']) {
      const section = screen.getByRole('region', { name });
      const drawn = section.querySelectorAll('li[data-task-id]').length;
      const kept = [...section.querySelectorAll<HTMLElement>('.task-rows-gap')].reduce(
        (sum, gap) => sum + parseFloat(gap.style.height),
        0,
      );
      expect(kept).toBeCloseTo((150 - drawn) * 41, -1);
    }
  });

  it('scrolled to the middle, draws the rows there in order', async () => {
    const { scrollTo } = await longList();
    // Heading (40) + 1 px gap, then rows of 41 px: row 200 of the list is the 50th undated.
    scrollTo(41 + 40 + 41 * OVERDUE + 41 * 50);
    const drawnIds = ids();
    expect(drawnIds).not.toContain('o0');
    expect(drawnIds).toContain('n50');
    const undated = drawnIds.filter((id) => id!.startsWith('n')).map((id) => Number(id!.slice(1)));
    expect(undated).toEqual([...undated].sort((a, b) => a - b));
    expect(screen.getByRole('heading', { name: `Overdue · ${OVERDUE}` })).toBeInTheDocument();
  });

  it('J moves the selection past the drawn rows and keeps the selected row in the page', async () => {
    await longList();
    const lastDrawn = rows().length;
    for (let i = 0; i < lastDrawn + 5; i++) await userEvent.keyboard('j');
    const selected = document.querySelector('.task-row-selected');
    expect(selected).toHaveAttribute('data-task-id', `o${lastDrawn + 4}`);
  });

  it('a focused row scrolled out of view keeps the focus', async () => {
    const { scrollTo } = await longList();
    const done = within(rows()[0]!).getByRole('button', { name: 'Mark done' });
    act(() => done.focus());
    scrollTo(41 * 250);
    expect(ids()).toContain('n100');
    expect(done).toHaveFocus();
    expect(done.isConnected).toBe(true);
  });
});
