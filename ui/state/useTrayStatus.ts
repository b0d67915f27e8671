// The main window's tray status: computed from the task store and the delegated tasks, sent to
// the shell only when an input changed and never while the list loads its first result; the
// zero status when the window goes away.

import { skipToken, useQuery } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import { keys } from '../core/queryKeys';
import type { Task } from '../core/records';
import { invoke as shellInvoke, type Invoke } from '../core/shell/shell';
import {
  agentStateOf,
  shouldSendTray,
  trayInputsOf,
  trayStatus,
  ZERO_TRAY_STATUS,
  type TraySignals,
  type TrayStatus,
} from '../core/trayStatus';

export interface TrayStoreView {
  openTotal: number;
  grouped: { overdue: readonly unknown[] };
  loading: boolean;
  offline: boolean;
  failed: boolean;
}

/** The delegated tasks held under their query key, as a list or a `{ tasks }` page. */
export function delegatedTasksOf(data: unknown): readonly Pick<Task, 'status'>[] {
  if (Array.isArray(data)) return data as Pick<Task, 'status'>[];
  if (data && typeof data === 'object' && Array.isArray((data as { tasks?: unknown }).tasks)) {
    return (data as { tasks: Pick<Task, 'status'>[] }).tasks;
  }
  return [];
}

const send = (invoke: Invoke, status: TrayStatus) =>
  invoke('update_tray', { tooltip: status.tooltip, title: status.title }).catch(() => {});

export function useTrayStatus(orgId: string, store: TrayStoreView, invoke: Invoke = shellInvoke) {
  // Only watches the delegated list: the cockpit's query fetches it; a failed refresh keeps the
  // last good result.
  const delegated = useQuery({ queryKey: keys.delegated(orgId), queryFn: skipToken });
  const agentState = agentStateOf(delegatedTasksOf(delegated.data));

  const signals: TraySignals = {
    openCount: store.openTotal,
    overdueCount: store.grouped.overdue.length,
    agentState,
    loading: store.loading,
    offline: store.offline,
    failed: store.failed,
  };
  const lastSent = useRef<TraySignals | null>(null);
  const invokeRef = useRef(invoke);
  invokeRef.current = invoke;

  useEffect(() => {
    if (!shouldSendTray(lastSent.current, signals, signals.loading && lastSent.current === null)) {
      return;
    }
    lastSent.current = signals;
    void send(invokeRef.current, trayStatus(trayInputsOf(signals)));
  });

  useEffect(
    () => () => {
      lastSent.current = null;
      void send(invokeRef.current, ZERO_TRAY_STATUS);
    },
    [],
  );
}
