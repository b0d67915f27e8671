import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../assets/styles.css';
import { windowLabel } from '../core/shell';
import { App, createQueryClient } from './App';
import { createDesktopHost } from './CompanionHost';
import { windowKind } from './windowKind';

// Entry, once per window. Until a stored theme exists, follow the system's appearance.
const dark = window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
document.documentElement.dataset.theme = dark ? 'dark' : 'light';

const kind = windowKind(windowLabel());
document.documentElement.dataset.window = kind;
const queryClient = createQueryClient();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App kind={kind} host={createDesktopHost()} queryClient={queryClient} />
    </StrictMode>,
  );
}
