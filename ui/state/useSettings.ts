// The main window's settings record as a hook: one holder per window, every view sees a write
// at once.

import { createContext, useContext, useState, useSyncExternalStore } from 'react';
import { createSettingsHolder, type Settings, type SettingsHolder } from '../core/settings';

export const SettingsContext = createContext<SettingsHolder | null>(null);

let fallback: SettingsHolder | null = null;

/** The holder given by the main window, or one shared by views rendered outside it. */
export function useSettingsHolder(): SettingsHolder {
  const given = useContext(SettingsContext);
  if (given) return given;
  fallback ??= createSettingsHolder();
  return fallback;
}

/**
 * A holder of the window's own, read when the calling component mounts: the main window reads
 * the stored record afresh each time it appears (after a sign-out, say), so what the quick-add
 * window stored meanwhile is seen. A holder given from above (tests) is used instead.
 */
export function useMountedSettingsHolder(): SettingsHolder {
  const given = useContext(SettingsContext);
  const [holder] = useState(() => given ?? createSettingsHolder());
  return holder;
}

export function useSettings(): [Settings, (changes: Partial<Settings>) => void] {
  const holder = useSettingsHolder();
  const settings = useSyncExternalStore(holder.subscribe, holder.get, holder.get);
  return [settings, holder.write];
}
