import { fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { IdeaStatuses } from '../core/enums';
import { StatusFilterMenu } from './StatusFilterMenu';

function Harness({ start, portal = false }: { start: string[]; portal?: boolean }) {
  const [selected, setSelected] = useState<string[]>(start);
  return (
    <div>
      <p>Outside</p>
      <StatusFilterMenu
        compact
        portal={portal}
        statuses={IdeaStatuses}
        selected={selected}
        onChange={setSelected}
        counts={{ NEW: 3, EXPLORING: 0 }}
        label="Filter ideas by status"
        reset={{ label: 'Reset to ideas in play', run: () => setSelected(['NEW', 'EXPLORING']) }}
      />
    </div>
  );
}

const button = () => screen.getByRole('button', { name: /^Filter ideas by status: / });
const menu = () => screen.queryByRole('group', { name: 'Filter ideas by status' });

describe('StatusFilterMenu', () => {
  it.each([
    [[], 'All', false],
    [['NEW'], 'New', true],
    [['NEW', 'PARKED'], '2 statuses', true],
    [['NEW', 'EXPLORING', 'PARKED', 'PROMOTED', 'DROPPED'], 'All', false],
  ])('selection %j reads %s (highlighted: %s)', (start, text, some) => {
    render(<Harness start={start} />);
    expect(button()).toHaveTextContent(text);
    expect(button()).toHaveAccessibleName(`Filter ideas by status: ${text}`);
    expect(button()).toHaveAttribute('title', 'Filter ideas by status');
    expect(button().classList.contains('status-filter-some')).toBe(some);
  });

  it.each([false, true])(
    'lists every status with its count, toggles in place and resets (portal: %s)',
    async (portal) => {
      const user = userEvent.setup();
      const { container } = render(<Harness start={['NEW']} portal={portal} />);
      await user.click(button());
      const group = menu()!;
      // Floating, the menu lives outside the control so no scroller clips it.
      expect(container.contains(group)).toBe(!portal);
      const boxes = within(group).getAllByRole('checkbox');
      expect(boxes.map((b) => b.closest('label')!.textContent)).toEqual([
        'New3',
        'Exploring0',
        'Promoted',
        'Parked',
        'Dropped',
      ]);
      await user.click(within(group).getByRole('checkbox', { name: /Parked/ }));
      expect(menu()).not.toBeNull();
      expect(button()).toHaveTextContent('2 statuses');
      await user.click(within(group).getByRole('checkbox', { name: /Parked/ }));
      await user.click(within(group).getByRole('checkbox', { name: /New/ }));
      expect(button()).toHaveTextContent('All');
      await user.click(within(group).getByRole('button', { name: 'Reset to ideas in play' }));
      expect(menu()).toBeNull();
      expect(button()).toHaveTextContent('2 statuses');
    },
  );

  it.each([false, true])(
    'closes on Escape with focus back, and on a press outside (portal: %s)',
    async (portal) => {
      const user = userEvent.setup();
      render(<Harness start={[]} portal={portal} />);
      await user.click(button());
      expect(within(menu()!).getAllByRole('checkbox')[0]).toHaveFocus();
      await user.keyboard('{Escape}');
      expect(menu()).toBeNull();
      expect(button()).toHaveFocus();
      await user.click(button());
      await user.click(within(menu()!).getByRole('checkbox', { name: /Dropped/ }));
      expect(menu()).not.toBeNull();
      await user.click(screen.getByText('Outside'));
      expect(menu()).toBeNull();
    },
  );

  it('floats right-aligned under the button, upward near the bottom, and follows scrolling', async () => {
    const user = userEvent.setup();
    render(<Harness start={[]} portal />);
    const box = { top: 700, bottom: 724, right: 400, left: 380, width: 20, height: 24 };
    const measure = vi.spyOn(button(), 'getBoundingClientRect');
    measure.mockReturnValue({ ...box, x: 380, y: 700, toJSON: () => ({}) } as DOMRect);
    await user.click(button());
    // jsdom's window is 1024 × 768: 44 px below the button, so it opens upward.
    expect(menu()).toHaveStyle({ position: 'fixed', left: '192px', top: '380px', width: '208px' });
    measure.mockReturnValue({
      ...box,
      top: 100,
      bottom: 124,
      x: 380,
      y: 100,
      toJSON: () => ({}),
    } as DOMRect);
    fireEvent.scroll(document);
    expect(menu()).toHaveStyle({ left: '192px', top: '128px' });
  });
});
