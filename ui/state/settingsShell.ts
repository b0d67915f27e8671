// What the settings view asks of the shell: the launch-at-login state and the app's version.

import { command } from '../core/shell/commands';

export interface SettingsShell {
  getStartupState(): Promise<unknown>;
  setStartupEnabled(enabled: boolean): Promise<unknown>;
  appVersion(): Promise<string>;
}

export const desktopSettingsShell: SettingsShell = {
  getStartupState: () => command('get_startup_state'),
  setStartupEnabled: (enabled) => command('set_startup_enabled', { enabled }),
  appVersion: async () => {
    const version = await command('app.version');
    return typeof version === 'string' ? version : '';
  },
};
