// The subtasks of the open task: each with its toggle and assignee, and the entry that adds one.

import { useId, useRef, useState, type KeyboardEvent } from 'react';
import type { Person, Task } from '../../core/records';
import { normalizeFailure } from '../../core/serviceError';
import { subtaskHeading } from '../../core/taskDetail';
import { ReassignControl } from './ReassignControl';

export const ADD_SUBTASK_FAILED = 'Could not add that subtask.';

export interface SubtasksProps {
  subtasks: readonly Task[];
  loading: boolean;
  readOnly: boolean;
  people: readonly Person[] | null;
  onToggle(subtask: Task, done: boolean): Promise<unknown>;
  onAdd(title: string): Promise<unknown>;
  onAssign(subtask: Task, person: Person): Promise<unknown>;
}

export function Subtasks({
  subtasks,
  loading,
  readOnly,
  people,
  onToggle,
  onAdd,
  onAssign,
}: SubtasksProps) {
  const headingId = useId();
  if (!loading && subtasks.length === 0 && readOnly) return null;
  return (
    <section className="subtasks" aria-labelledby={headingId}>
      <h3 className="section-label" id={headingId}>
        {subtaskHeading(subtasks)}
      </h3>
      {loading && subtasks.length === 0 ? <p className="detail-note">Loading…</p> : null}
      {subtasks.length > 0 ? (
        <ul className="subtask-list">
          {subtasks.map((subtask) => {
            const done = subtask.status === 'DONE';
            return (
              <li key={subtask.id} className="subtask">
                <button
                  type="button"
                  className={`subtask-toggle${done ? ' is-done' : ''}`}
                  aria-label={done ? 'Reopen subtask' : 'Complete subtask'}
                  title={done ? 'Reopen subtask' : 'Complete subtask'}
                  disabled={readOnly}
                  onClick={() => void onToggle(subtask, !done)}
                >
                  {done ? <span aria-hidden="true">✓</span> : null}
                </button>
                <div className="subtask-main">
                  <span className={`subtask-title${done ? ' is-done' : ''}`}>{subtask.title}</span>
                  {readOnly ? null : (
                    <ReassignControl
                      current={subtask.assignee?.name || null}
                      nobody="Unassigned"
                      label={`Assign ${subtask.title}`}
                      readOnly={false}
                      people={people}
                      onAssign={(person) => onAssign(subtask, person)}
                    />
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      ) : null}
      {readOnly ? null : <SubtaskEntry onAdd={onAdd} />}
    </section>
  );
}

function SubtaskEntry({ onAdd }: { onAdd(title: string): Promise<unknown> }) {
  const [text, setText] = useState('');
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const addingRef = useRef(false);
  const errorId = useId();

  const add = async () => {
    const title = text.trim();
    if (title === '' || addingRef.current) return;
    addingRef.current = true;
    setAdding(true);
    setError(null);
    try {
      await onAdd(title);
      setText('');
    } catch (err) {
      setError(normalizeFailure(err).message ?? ADD_SUBTASK_FAILED);
    } finally {
      addingRef.current = false;
      setAdding(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void add();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      setText('');
      setError(null);
    }
  };

  return (
    <div className="subtask-entry">
      <div className="subtask-entry-row">
        <input
          className="subtask-input"
          aria-label="Add a subtask"
          placeholder="Add a subtask…"
          value={text}
          aria-describedby={error ? errorId : undefined}
          onChange={(event) => {
            setText(event.target.value);
            setError(null);
          }}
          onKeyDown={onKeyDown}
        />
        {text.trim() !== '' ? (
          <button
            type="button"
            className="button-primary button-small"
            disabled={adding}
            onClick={() => void add()}
          >
            {adding ? 'Adding…' : 'Add'}
          </button>
        ) : null}
      </div>
      {error ? (
        <p className="subtask-error" id={errorId} role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
