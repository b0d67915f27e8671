// The main window's settings record as a hook: one holder per window, every view sees a write
// at once.

import { createContext, useContext, useSyncExternalStore } from 'react';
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

export function useSettings(): [Settings, (changes: Partial<Settings>) => void] {
  const holder = useSettingsHolder();
  const settings = useSyncExternalStore(holder.subscribe, holder.get, holder.get);
  return [settings, holder.write];
}
