// The quick-add hotkey the shell could not register: asked once when the main window mounts and
// taken from every `hotkey-unavailable` event while it lives; never cleared.

import { useEffect, useState } from 'react';
import { invoke as shellInvoke, listen as shellListen } from '../core/shell';
import type { Invoke } from '../core/signIn';

type Listen = <T>(event: string, handler: (payload: T) => void) => () => void;

export function useHotkeyProblem(
  invoke: Invoke = shellInvoke,
  listen: Listen = shellListen,
): string | null {
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    invoke<unknown>('hotkey_status')
      .then((text) => {
        if (live && typeof text === 'string' && text !== '') setProblem(text);
      })
      .catch(() => {});
    let stop = () => {};
    try {
      stop = listen<unknown>('hotkey-unavailable', (payload) => {
        if (typeof payload === 'string' && payload !== '') setProblem(payload);
      });
    } catch {
      // No event subscription: the status asked above still counts.
    }
    return () => {
      live = false;
      stop();
    };
  }, [invoke, listen]);
  return problem;
}
