import { useEffect, useRef, type RefObject } from 'react';
import { listKeyAction, modalDialogOpen } from '../../core/mainWindow/keys';
import type { Task } from '../../core/records';
import { moveSelection } from '../../core/taskListView';

export interface ListKeys {
  /** The keyboard order: the open buckets after the search. */
  order: readonly Task[];
  selectedId: string | null;
  select: (id: string | null) => void;
  quickAddInput: RefObject<HTMLInputElement | null>;
  complete: (task: Task) => void;
  snooze: (task: Task) => void;
}

/** J, K, X, S and "/" on the window while the list is shown. */
export function useListKeys(keys: ListKeys) {
  // One listener for the list's lifetime; it reads the latest order and callbacks.
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = listKeyAction({
        key: event.key,
        metaKey: event.metaKey,
        ctrlKey: event.ctrlKey,
        altKey: event.altKey,
        shiftKey: event.shiftKey,
        repeat: event.repeat,
        target: event.target as HTMLElement | null,
        modalOpen: modalDialogOpen(document),
      });
      if (action === null) return;
      const { order, selectedId, select, quickAddInput, complete, snooze } = latest.current;
      if (action === 'focusQuickAdd') {
        if (!quickAddInput.current) return;
        event.preventDefault();
        quickAddInput.current.focus();
        return;
      }
      if (order.length === 0) return;
      if (action === 'j' || action === 'k') {
        event.preventDefault();
        select(moveSelection(order, selectedId, action === 'j' ? 1 : -1));
        return;
      }
      const task = order.find((t) => t.id === selectedId);
      if (!task) return;
      event.preventDefault();
      if (action === 'x') complete(task);
      else snooze(task);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
