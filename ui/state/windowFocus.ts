// A desktop window comes back into use by getting the input focus while it stays visible the
// whole time (another window on top, the tray's quick add), so a focus counts as well as the
// page becoming visible: queries that refetch on window focus then do so.

import { focusManager } from '@tanstack/react-query';

export function followWindowFocus(target: Window = window): () => void {
  focusManager.setEventListener((handleFocus) => {
    // No argument: the page counts as focused whenever it is visible, as by default.
    const onEvent = () => handleFocus();
    target.addEventListener('visibilitychange', onEvent, false);
    target.addEventListener('focus', onEvent, false);
    return () => {
      target.removeEventListener('visibilitychange', onEvent);
      target.removeEventListener('focus', onEvent);
    };
  });
  return () => focusManager.setEventListener(() => () => {});
}
