// The "while you were away" brief: built from the delegated list since the last dismissal (or a
// day before the window mounted), due after 30 minutes with something new finished.

import { useCallback, useEffect, useRef, useState } from 'react';
import { briefStartTime, buildBrief, isBriefDue, type AgentBrief } from '../core/agentBrief';
import { now as clockNow } from '../core/clock';
import type { Task } from '../core/records';
import { useDayCheck } from './useDayCheck';

export interface AgentBriefState {
  brief: AgentBrief;
  due: boolean;
  /** Stores the dismissal time; the card goes away. */
  dismiss(): void;
}

export function useAgentBrief(
  tasks: readonly Task[],
  lastSeenAt: number | null,
  offline: boolean,
  storeSeenAt: (at: number) => void,
  /** When the main window mounted; the hook's own mount when not given. */
  windowMountedAt?: number,
): AgentBriefState {
  const [ownMount] = useState(clockNow);
  const mountedAt = windowMountedAt ?? ownMount;
  // Re-read on the day-check beat, so 30 minutes after a dismissal the brief can come back.
  useDayCheck();
  const brief = buildBrief(tasks, briefStartTime(lastSeenAt, mountedAt));
  const due = isBriefDue(brief, lastSeenAt, clockNow(), offline);
  const dismiss = useCallback(() => storeSeenAt(clockNow()), [storeSeenAt]);
  return { brief, due, dismiss };
}

/**
 * Calls `onFirstDue` once per mount, the first time the list has loaded and the brief is due
 * (the main window then records the event and may switch to the agents tab).
 */
export function useBriefFirstDue(loaded: boolean, due: boolean, onFirstDue: () => void): void {
  const done = useRef(false);
  const callback = useRef(onFirstDue);
  callback.current = onFirstDue;
  useEffect(() => {
    if (done.current || !loaded || !due) return;
    done.current = true;
    callback.current();
  }, [loaded, due]);
}
