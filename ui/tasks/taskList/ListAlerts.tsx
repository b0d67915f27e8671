import { memo } from 'react';
import { droppedChangesText, pendingChangesText } from '../../core/taskListView';

export interface ListAlertsProps {
  pendingCount: number;
  droppedCount: number;
  onDismissDropped: () => void;
  mutationError: string | null;
  onClearError: () => void;
}

/** Changes waiting offline, offline changes the service refused, and a failed change. */
export const ListAlerts = memo(function ListAlerts({
  pendingCount,
  droppedCount,
  onDismissDropped,
  mutationError,
  onClearError,
}: ListAlertsProps) {
  return (
    <>
      {pendingCount > 0 ? (
        <p className="list-line list-pending" role="status">
          {pendingChangesText(pendingCount)}
        </p>
      ) : null}

      {droppedCount > 0 ? (
        <div className="list-alert" role="alert">
          <span>{droppedChangesText(droppedCount)}</span>
          <button type="button" className="button-link" onClick={onDismissDropped}>
            Dismiss
          </button>
        </div>
      ) : null}

      {mutationError ? (
        <div className="list-alert" role="alert">
          <span>{mutationError}</span>
          <button
            type="button"
            className="button-link"
            aria-label="Dismiss error"
            onClick={onClearError}
          >
            Dismiss
          </button>
        </div>
      ) : null}
    </>
  );
});
