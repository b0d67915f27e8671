import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../assets/styles.css';
import { installErrorCapture } from '../core/errorLog';
import { windowLabel } from '../core/shell/shell';
import { applyStoredTheme } from '../core/theme';
import { App, createQueryClient } from './App';
import { createDesktopHost } from '../shared/CompanionHost';
import { followWindowFocus } from '../state/windowFocus';
import { windowKind } from './windowKind';

// Entry, once per window: the stored theme (the system's appearance when none is stored), then
// the error capture, both before the first render.
applyStoredTheme();
installErrorCapture();

const kind = windowKind(windowLabel());
document.documentElement.dataset.window = kind;
followWindowFocus();
const queryClient = createQueryClient();

const container = document.getElementById('root');
if (container) {
  // Rendered before the entry returns, so the window's first frame is the first screen rather
  // than an empty page.
  const root = createRoot(container);
  flushSync(() => {
    root.render(
      <StrictMode>
        <App kind={kind} host={createDesktopHost()} queryClient={queryClient} />
      </StrictMode>,
    );
  });
}
