// The main window's own controls for a title bar that draws them: the maximised state, read again
// on every resize, and the window calls. Every failure is ignored and the controls stay.

import { useCallback, useEffect, useState } from 'react';
import { invoke as shellInvoke, type Invoke } from '../core/shell/shell';

export type { Invoke };

export type WindowAction = 'minimize' | 'toggle_maximize' | 'close' | 'start_dragging';

export interface WindowControls {
  maximized: boolean;
  perform(action: WindowAction): void;
}

/** `watch` false skips asking for the maximised state (a title bar without buttons). */
export function useWindowControls(watch: boolean, call: Invoke = shellInvoke): WindowControls {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!watch) return;
    let live = true;
    const read = () => {
      call<boolean>('window.is_maximized')
        .then((value) => {
          if (live) setMaximized(value === true);
        })
        .catch(() => {});
    };
    read();
    window.addEventListener('resize', read);
    return () => {
      live = false;
      window.removeEventListener('resize', read);
    };
  }, [watch, call]);

  const perform = useCallback(
    (action: WindowAction) => {
      call(`window.${action}`).catch(() => {});
    },
    [call],
  );

  return { maximized, perform };
}
