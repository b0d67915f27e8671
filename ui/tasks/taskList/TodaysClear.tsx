import { useEffect, useRef, useState } from 'react';
import { countCompletedToday, localKeyOf, todaysClearText } from '../../core/taskListView';
import { useMainWindow } from '../../state/mainWindowApi';
import { IconButton } from '../../shared/IconButton';
import { CloseIcon } from '../../shared/lineIcons';

export const TODAYS_CLEAR_MS = 7_000;

/**
 * "Today's clear": shown when the overdue and due-today tasks go from some to none while the
 * list is loaded and online; gone after 7 s or when dismissed.
 */
export function TodaysClear() {
  const { store, delegated, today } = useMainWindow();
  const [shown, setShown] = useState<{ done: number; byAgents: number } | null>(null);
  const due = store.grouped.overdue.length + store.grouped.today.length;
  const last = useRef(due);
  const settled = !store.loading && !store.offline && !store.failed;

  useEffect(() => {
    const before = last.current;
    last.current = due;
    if (before > 0 && due === 0 && settled) {
      setShown({
        done: countCompletedToday(store.grouped.completed, today, localKeyOf),
        byAgents: countCompletedToday(delegated.tasks, today, localKeyOf),
      });
    }
  }, [due, settled, store.grouped.completed, delegated.tasks, today]);

  useEffect(() => {
    if (!shown) return;
    const timer = setTimeout(() => setShown(null), TODAYS_CLEAR_MS);
    return () => clearTimeout(timer);
  }, [shown]);

  if (!shown) return null;
  return (
    <div className="todays-clear" role="status">
      <span className="todays-clear-mark" aria-hidden="true">
        🎉
      </span>
      <div className="todays-clear-text">
        <strong>Today&apos;s clear</strong>
        <span>{todaysClearText(shown.done, shown.byAgents)}</span>
      </div>
      <IconButton label="Dismiss" icon={CloseIcon} size="small" onClick={() => setShown(null)} />
    </div>
  );
}
