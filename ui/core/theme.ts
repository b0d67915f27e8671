// The colour theme: resolve the stored choice, mark the document, follow the system while
// the choice is `system`.

import { readSettings, type SettingsStorage } from './settings';

export type ResolvedTheme = 'light' | 'dark';

const DARK_QUERY = '(prefers-color-scheme: dark)';

type MediaWindow = Pick<Window, 'matchMedia'>;

function darkQuery(win: MediaWindow | undefined): MediaQueryList | null {
  try {
    return win?.matchMedia ? win.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

export function systemPrefersDark(win: MediaWindow | undefined = globalThis.window): boolean {
  return darkQuery(win)?.matches ?? false;
}

/** `light` and `dark` as they are; anything else follows the system. */
export function resolveTheme(theme: unknown, prefersDark: boolean): ResolvedTheme {
  if (theme === 'light') return 'light';
  if (theme === 'dark') return 'dark';
  return prefersDark ? 'dark' : 'light';
}

/** Marks the root with the `dark` class and the colour scheme so built-in controls follow. */
export function applyTheme(
  resolved: ResolvedTheme,
  root: HTMLElement | undefined = globalThis.document?.documentElement,
): void {
  if (!root) return;
  root.classList.toggle('dark', resolved === 'dark');
  root.style.colorScheme = resolved;
}

/** Start-up: apply the stored theme once (the system's appearance when nothing is stored). */
export function applyStoredTheme(
  storage?: SettingsStorage | null,
  win: MediaWindow | undefined = globalThis.window,
  root?: HTMLElement,
): ResolvedTheme {
  const resolved = resolveTheme(
    (storage === undefined ? readSettings() : readSettings(storage)).theme,
    systemPrefersDark(win),
  );
  applyTheme(resolved, root);
  return resolved;
}

/**
 * Applies `theme` now and, while it is `system`, again on every change of the system's
 * appearance. Returns the function that stops following.
 */
export function followTheme(
  theme: unknown,
  win: MediaWindow | undefined = globalThis.window,
  root?: HTMLElement,
): () => void {
  applyTheme(resolveTheme(theme, systemPrefersDark(win)), root);
  if (theme === 'light' || theme === 'dark') return () => {};
  const query = darkQuery(win);
  if (!query) return () => {};
  const onChange = (event: MediaQueryListEvent) =>
    applyTheme(resolveTheme(theme, event.matches), root);
  try {
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  } catch {
    return () => {};
  }
}
