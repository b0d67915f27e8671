// The status filter menu shared by the project, issue and idea lists: a funnel button labelled
// with the filter's summary, and a group of check boxes with optional counts and a reset entry.

import type { Enumeration } from '../core/enums';
import { statusFilterLabel, statusMenuPlacement, toggleStatus } from '../core/filters';
import { Menu, MenuSeparator } from './Menu';
import './statusFilterMenu.css';

export interface StatusFilterMenuProps<S extends string> {
  statuses: Enumeration<S>;
  selected: readonly string[];
  onChange(selected: S[]): void;
  counts?: Readonly<Record<string, number>>;
  /** Accessible name and tooltip; default "Filter by status". */
  label?: string;
  reset?: { label?: string; run(): void };
  compact?: boolean;
  /** Floats the menu over the whole window, for hosts that clip or scroll. */
  portal?: boolean;
}

const floatOver = (button: DOMRect) =>
  statusMenuPlacement(button, window.innerWidth, window.innerHeight);

export function StatusFilterMenu<S extends string>({
  statuses,
  selected,
  onChange,
  counts,
  label = 'Filter by status',
  reset,
  compact = false,
  portal = false,
}: StatusFilterMenuProps<S>) {
  const chosen = new Set(selected);
  const some = chosen.size > 0 && !statuses.values.every((v) => chosen.has(v));
  const summary = statusFilterLabel(selected, statuses);
  return (
    <Menu
      // The shown summary is part of the name, so a voice command saying it reaches the button.
      label={`${label}: ${summary}`}
      title={label}
      panelLabel={label}
      className="status-filter"
      float={portal ? floatOver : undefined}
      buttonClassName={`status-filter-button${some ? ' status-filter-some' : ''}${compact ? ' status-filter-compact' : ''}`}
      button={
        <>
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M1 2h10L7 6.5V10L5 11V6.5z" fill="currentColor" />
          </svg>
          <span>{summary}</span>
        </>
      }
    >
      {(close) => (
        <div className="status-filter-panel">
          {statuses.values.map((status) => (
            <label key={status} className="status-filter-entry">
              <input
                type="checkbox"
                checked={chosen.has(status)}
                onChange={() => onChange(toggleStatus(selected, status, statuses))}
              />
              <span className="status-filter-name">{statuses.labels[status] || status}</span>
              {counts && counts[status] !== undefined ? (
                <span className="status-filter-count">{counts[status]}</span>
              ) : null}
            </label>
          ))}
          {reset ? (
            <>
              <MenuSeparator />
              <button
                type="button"
                className="menu-item"
                onClick={() => {
                  reset.run();
                  close();
                }}
              >
                {reset.label ?? 'Reset'}
              </button>
            </>
          ) : null}
        </div>
      )}
    </Menu>
  );
}
