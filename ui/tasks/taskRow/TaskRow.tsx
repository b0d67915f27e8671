import { memo, useEffect, useRef } from 'react';
import { TaskPriorities, type TaskPriority } from '../../core/enums';
import type { Task } from '../../core/records';
import type { TaskFields } from '../../core/settings';
import {
  dueText,
  openSubtasks,
  PRIORITY_MENU,
  showsMetaLine,
  showsSubtaskCount,
  SNOOZE_CHOICES,
} from '../../core/taskRowRules';
import type { SnoozeWhen } from '../../state/useTaskStore';
import { DateField } from '../../shared/DateField';
import { Menu, MenuHeading, MenuItem, MenuSeparator } from '../../shared/Menu';
import { ColourDot } from '../../shared/ProjectChooser';
import '../../shared/priority.css';
import './taskRow.css';

/** What the list does for a row; the same object on every redraw. */
export interface RowActions {
  onToggleDone(task: Task, done: boolean): void;
  onSnooze(task: Task, when: SnoozeWhen): void;
  onPickDate(task: Task, date: string | null): void;
  onSetPriority(task: Task, priority: TaskPriority): void;
  onTogglePin(task: Task): void;
  onCopyLink(task: Task): void;
  onOpenInWeb(task: Task): void;
  onDelete(task: Task): void;
  onProjectClick(projectId: string): void;
  onOpenDetail(task: Task): void;
}

export interface TaskRowProps {
  task: Task;
  today: string;
  busy: boolean;
  fields: TaskFields;
  selected: boolean;
  justCompleted: boolean;
  pinned: boolean;
  /** Deleting is offered only while online. */
  canDelete: boolean;
  actions: RowActions;
}

/** Presses on these leave the row alone; elsewhere a press opens the task. */
const OWN_CONTROLS = 'button, a, input, label, select, textarea, .menu-panel';

function TaskRowView({
  task,
  today,
  busy,
  fields,
  selected,
  justCompleted,
  pinned,
  canDelete,
  actions,
}: TaskRowProps) {
  const done = task.status === 'DONE';
  const row = useRef<HTMLLIElement>(null);

  useEffect(() => {
    if (selected) row.current?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);

  const due = fields.dueDate ? dueText(task.dueDate, today) : null;
  const trailing = (
    <span className="row-trailing">
      {fields.priority ? (
        <span className="row-slot row-slot-priority">
          {done ? null : (
            <span className={`priority-badge priority-${task.priority.toLowerCase()}`}>
              {TaskPriorities.label(task.priority)}
            </span>
          )}
        </span>
      ) : null}
      {due ? (
        <span className={`row-slot row-slot-due${due.overdue ? ' row-overdue' : ''}`}>
          {due.text}
        </span>
      ) : null}
    </span>
  );
  const meta = showsMetaLine(fields, task);
  const subtasks = showsSubtaskCount(fields, task) ? openSubtasks(task) : 0;

  const className = [
    'task-row',
    done ? 'task-row-done' : '',
    busy ? 'task-row-busy' : '',
    selected ? 'task-row-selected' : '',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <li
      ref={row}
      className={className}
      data-task-id={task.id}
      onClick={(event) => {
        if ((event.target as HTMLElement).closest(OWN_CONTROLS)) return;
        actions.onOpenDetail(task);
      }}
    >
      <button
        type="button"
        className={`done-toggle${justCompleted ? ' done-toggle-pop' : ''}`}
        aria-label={done ? 'Mark not done' : 'Mark done'}
        aria-pressed={done}
        disabled={busy}
        onClick={() => actions.onToggleDone(task, !done)}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M2.5 6.2l2.3 2.3 4.7-5" fill="none" stroke="currentColor" strokeWidth="1.8" />
        </svg>
      </button>
      <div className="row-centre">
        {fields.parent && task.parent ? (
          <div className="row-parent" title={task.parent.title}>
            {task.parent.title}
          </div>
        ) : null}
        <div className="row-title-line">
          <button type="button" className="row-title" onClick={() => actions.onOpenDetail(task)}>
            {task.title}
          </button>
          {meta ? null : trailing}
        </div>
        {meta ? (
          <div className="row-meta">
            <span className="row-meta-left">
              {fields.project ? (
                <button
                  type="button"
                  className="project-chip"
                  title={task.project.name}
                  onClick={() => actions.onProjectClick(task.project.id)}
                >
                  <ColourDot color={task.project.color} />
                  <span className="project-chip-name">{task.project.name}</span>
                </button>
              ) : null}
              {subtasks > 0 ? <span className="row-subtasks">{subtasks} subtasks</span> : null}
              {task.isRecurring ? (
                <span className="row-recurring" title="Recurring" aria-label="Recurring">
                  ↻
                </span>
              ) : null}
            </span>
            {trailing}
          </div>
        ) : null}
      </div>
      <RowMenu task={task} pinned={pinned} canDelete={canDelete} actions={actions} />
    </li>
  );
}

function RowMenu({
  task,
  pinned,
  canDelete,
  actions,
}: {
  task: Task;
  pinned: boolean;
  canDelete: boolean;
  actions: RowActions;
}) {
  const holder = useRef<HTMLSpanElement>(null);
  return (
    <span ref={holder} className="row-menu-holder">
      <Menu
        label="Task actions"
        className="row-menu"
        buttonClassName="icon-button row-actions"
        button={
          <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
            <circle cx="3.5" cy="8" r="1.4" fill="currentColor" />
            <circle cx="8" cy="8" r="1.4" fill="currentColor" />
            <circle cx="12.5" cy="8" r="1.4" fill="currentColor" />
          </svg>
        }
      >
        {(close) => {
          // Focus goes back to the actions button first, so a dialog an item opens returns it
          // there when it closes.
          const run = (fn: () => void) => () => {
            holder.current?.querySelector<HTMLElement>('.row-actions')?.focus();
            close();
            fn();
          };
          return (
            <>
              <MenuHeading>Snooze to</MenuHeading>
              {SNOOZE_CHOICES.map(([when, label]) => (
                <MenuItem key={when} onSelect={run(() => actions.onSnooze(task, when))}>
                  {label}
                </MenuItem>
              ))}
              <label className="menu-item row-date">
                <span>Pick a date…</span>
                <DateField
                  aria-label="Pick a date…"
                  value={task.dueDate}
                  onSave={(date) => {
                    holder.current?.querySelector<HTMLElement>('.row-actions')?.focus();
                    close();
                    actions.onPickDate(task, date);
                  }}
                />
              </label>
              <MenuHeading>Priority</MenuHeading>
              <div className="row-priorities">
                {PRIORITY_MENU.map(([priority, label]) => (
                  <button
                    key={priority}
                    type="button"
                    className={`priority-chip priority-${priority.toLowerCase()}`}
                    aria-pressed={task.priority === priority}
                    onClick={run(() => actions.onSetPriority(task, priority))}
                  >
                    {label}
                  </button>
                ))}
              </div>
              <MenuItem onSelect={run(() => actions.onTogglePin(task))}>
                {pinned ? '☀ Remove from My Day' : '☀ Add to My Day'}
              </MenuItem>
              <MenuSeparator />
              <MenuItem onSelect={run(() => actions.onCopyLink(task))}>Copy link</MenuItem>
              <MenuItem onSelect={run(() => actions.onOpenInWeb(task))}>Open in Brevora</MenuItem>
              {canDelete ? (
                <>
                  <MenuSeparator />
                  <MenuItem danger onSelect={run(() => actions.onDelete(task))}>
                    Delete task
                  </MenuItem>
                </>
              ) : null}
            </>
          );
        }}
      </Menu>
    </span>
  );
}

/** One task of the list, redrawn only when one of its own inputs changes. */
export const TaskRow = memo(TaskRowView);
