// What the settings view asks of the shell: the launch-at-login state and the app's version.

import { invoke } from '../core/shell/shell';

export interface SettingsShell {
  getStartupState(): Promise<unknown>;
  setStartupEnabled(enabled: boolean): Promise<unknown>;
  appVersion(): Promise<string>;
}

export const desktopSettingsShell: SettingsShell = {
  getStartupState: () => invoke('get_startup_state'),
  setStartupEnabled: (enabled) => invoke('set_startup_enabled', { enabled }),
  appVersion: async () => {
    const version = await invoke<unknown>('app.version');
    return typeof version === 'string' ? version : '';
  },
};
