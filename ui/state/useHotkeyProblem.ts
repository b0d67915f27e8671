// The quick-add hotkey the shell could not register, and why: asked once when the main window
// mounts and taken from every `hotkey-unavailable` event while it lives; never cleared.

import { useEffect, useState } from 'react';
import { parseHotkeyProblem, type HotkeyProblem } from '../core/settingsView';
import { invoke as shellInvoke, listen as shellListen, type Invoke } from '../core/shell/shell';

type Listen = <T>(event: string, handler: (payload: T) => void) => () => void;

export function useHotkeyProblem(
  invoke: Invoke = shellInvoke,
  listen: Listen = shellListen,
): HotkeyProblem | null {
  const [problem, setProblem] = useState<HotkeyProblem | null>(null);
  useEffect(() => {
    let live = true;
    invoke<unknown>('hotkey_status')
      .then((answer) => {
        const read = parseHotkeyProblem(answer);
        if (live && read) setProblem(read);
      })
      .catch(() => {});
    let stop = () => {};
    try {
      stop = listen<unknown>('hotkey-unavailable', (payload) => {
        const read = parseHotkeyProblem(payload);
        if (read) setProblem(read);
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
