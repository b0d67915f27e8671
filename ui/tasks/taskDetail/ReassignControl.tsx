// Who a task is assigned to, and the menu that changes it. Choosing a person reassigns at once;
// choosing an agent asks first, inside the menu, because the agent starts working straight away.

import { useEffect, useRef, useState } from 'react';
import { normalizeFailure } from '../../core/serviceError';
import type { Person } from '../../core/records';
import { DELEGATE_PROMPT, memberLabel, menuPlacement } from '../../core/taskDetail';
import { Menu, MenuHeading, type MenuPlace } from '../../shared/Menu';

export const REASSIGN_FAILED = 'Could not reassign.';
export const AGENTS_NOTE = 'Agents appear here once you have delegated to them in the web app.';

export interface ReassignControlProps {
  /** The current assignee's name, or null when there is none. */
  current: string | null;
  /** What shows when there is no assignee: "You" for a task, "Unassigned" for a subtask. */
  nobody: string;
  /** What names the control for assistive technology, e.g. "Assignee" or "Assign subtask". */
  label: string;
  readOnly: boolean;
  /** Null while the members load. */
  people: readonly Person[] | null;
  onAssign(person: Person): Promise<unknown>;
  /** Tells the host that the menu opened, so it can load the members. */
  onOpen?(): void;
}

function place(button: DOMRect): MenuPlace {
  const at = menuPlacement(button, { width: window.innerWidth, height: window.innerHeight });
  return { align: at.alignRight ? 'right' : 'left', upward: at.upward };
}

export function ReassignControl({
  current,
  nobody,
  label,
  readOnly,
  people,
  onAssign,
  onOpen,
}: ReassignControlProps) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<Person | null>(null);
  const savingRef = useRef(false);
  const name = current ?? nobody;

  if (readOnly) return <span className="assignee-text">{name}</span>;

  const choose = async (person: Person, close: () => void) => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      await onAssign(person);
      setConfirming(null);
      close();
    } catch (err) {
      setError(normalizeFailure(err).message ?? REASSIGN_FAILED);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return (
    <Menu
      label={`${label}: ${saving ? 'Saving…' : name}`}
      title={label}
      button={
        <>
          <span className="reassign-name">{saving ? 'Saving…' : name}</span>
          <span aria-hidden="true" className="reassign-caret">
            ▾
          </span>
        </>
      }
      buttonClassName="reassign-button"
      panelLabel="Assign to"
      className="reassign-menu"
      place={place}
      onOpenChange={(open) => {
        setConfirming(null);
        setError(null);
        if (open) onOpen?.();
      }}
    >
      {(close) =>
        confirming ? (
          <DelegateConfirm
            agent={confirming}
            saving={saving}
            error={error}
            onCancel={() => {
              setConfirming(null);
              setError(null);
            }}
            onDelegate={() => void choose(confirming, close)}
          />
        ) : (
          <>
            <MenuHeading>Assign to</MenuHeading>
            {people === null ? (
              <p className="reassign-note">Loading…</p>
            ) : people.length === 0 ? (
              <p className="reassign-note">No one to assign to yet.</p>
            ) : (
              <ul className="reassign-list">
                {people.map((person) => (
                  <li key={person.id}>
                    <button
                      type="button"
                      className="menu-item"
                      onClick={() => {
                        if (savingRef.current) return;
                        if (person.isAgentPersona) {
                          setError(null);
                          setConfirming(person);
                        } else {
                          void choose(person, close);
                        }
                      }}
                    >
                      <span className="reassign-person">{memberLabel(person)}</span>
                      {person.isAgentPersona ? (
                        <>
                          {' '}
                          <span className="mark mark-agent">agent</span>
                        </>
                      ) : null}
                    </button>
                  </li>
                ))}
              </ul>
            )}
            {error ? (
              <p className="reassign-error" role="alert">
                {error}
              </p>
            ) : null}
            <p className="reassign-note">{AGENTS_NOTE}</p>
          </>
        )
      }
    </Menu>
  );
}

function DelegateConfirm({
  agent,
  saving,
  error,
  onCancel,
  onDelegate,
}: {
  agent: Person;
  saving: boolean;
  error: string | null;
  onCancel(): void;
  onDelegate(): void;
}) {
  const cancel = useRef<HTMLButtonElement>(null);
  // The entry that was pressed is gone: the question takes the focus.
  useEffect(() => cancel.current?.focus(), []);
  return (
    <div className="reassign-confirm">
      <p>{DELEGATE_PROMPT(memberLabel(agent))}</p>
      {error ? (
        <p className="reassign-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="reassign-confirm-actions">
        <button
          ref={cancel}
          type="button"
          className="button-secondary button-small"
          onClick={onCancel}
        >
          Cancel
        </button>
        <button
          type="button"
          className="button-primary button-small"
          disabled={saving}
          onClick={onDelegate}
        >
          {saving ? 'Delegating…' : 'Delegate'}
        </button>
      </div>
    </div>
  );
}
