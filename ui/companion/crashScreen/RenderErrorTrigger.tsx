// Test builds only: a page driven by WebDriver can make the interface fail to render, so the
// end-to-end suite reaches the crash screen the way a real fault does.

import { useEffect, useState } from 'react';
import { drivenTestPage } from '../../state/crashShell';

export const RENDER_ERROR_EVENT = 'brevora:test-render-error';

export function RenderErrorTrigger() {
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => {
    if (!drivenTestPage()) return;
    const onEvent = (event: Event) =>
      setMessage(String((event as CustomEvent<unknown>).detail ?? 'render failed'));
    window.addEventListener(RENDER_ERROR_EVENT, onEvent);
    return () => window.removeEventListener(RENDER_ERROR_EVENT, onEvent);
  }, []);
  if (message !== null) throw new Error(message);
  return null;
}
