import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Task } from '../../core/records';
import { TaskRow, type RowActions } from './TaskRow';

const TASK: Task = {
  id: 't1',
  title: 'Draft the launch plan',
  description: null,
  status: 'IN_PROGRESS',
  priority: 'HIGH',
  dueDate: '2026-12-18',
  progress: 0,
  completedAt: null,
  project: { id: 'p1', name: 'Website', color: '#4f46e5' },
  parent: null,
  hasSubtasks: false,
  sourceUrl: null,
};

function renderRow() {
  const actions = Object.fromEntries(
    [
      'onToggleDone',
      'onSnooze',
      'onPickDate',
      'onSetPriority',
      'onTogglePin',
      'onCopyLink',
      'onOpenInWeb',
      'onDelete',
      'onProjectClick',
      'onOpenDetail',
    ].map((name) => [name, vi.fn()]),
  ) as unknown as { [K in keyof RowActions]: ReturnType<typeof vi.fn> };
  render(
    <ul>
      <TaskRow
        task={TASK}
        today="2026-12-15"
        busy={false}
        fields={{ project: true, priority: true, dueDate: true, subtasks: true, parent: true }}
        selected={false}
        justCompleted={false}
        pinned={false}
        canDelete
        actions={actions as unknown as RowActions}
      />
    </ul>,
  );
  return actions;
}

async function openDateField() {
  await userEvent.click(screen.getByRole('button', { name: 'Task actions' }));
  return screen.getByLabelText<HTMLInputElement>('Pick a date…');
}

describe('task row: "Pick a date…"', () => {
  it('a choice in the picker sets the date and closes the menu', async () => {
    const actions = renderRow();
    const field = await openDateField();
    expect(field).toHaveValue('2026-12-18');
    fireEvent.change(field, { target: { value: '2026-12-24' } });
    expect(actions.onPickDate.mock.calls).toEqual([[TASK, '2026-12-24']]);
    expect(screen.queryByLabelText('Pick a date…')).toBeNull();
  });

  it('typing keeps the menu open and saves nothing until the field is left with a whole date', async () => {
    const actions = renderRow();
    const field = await openDateField();
    for (const value of ['', '0002-12-24', '0202-12-24', '2026-12-24']) {
      fireEvent.keyDown(field, { key: '2' });
      fireEvent.change(field, { target: { value } });
    }
    expect(actions.onPickDate).not.toHaveBeenCalled();
    expect(screen.getByLabelText('Pick a date…')).toBeInTheDocument();
    // Tab moves between the parts of the date: the menu stays open.
    fireEvent.keyDown(field, { key: 'Tab' });
    expect(screen.getByLabelText('Pick a date…')).toBeInTheDocument();
    fireEvent.blur(field);
    expect(actions.onPickDate.mock.calls).toEqual([[TASK, '2026-12-24']]);
    expect(screen.queryByLabelText('Pick a date…')).toBeNull();
  });
});
