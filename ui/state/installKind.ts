// How this copy was installed, asked of the shell once per update row. Small and in the main
// bundle: the row's first line depends on it before any check loads the update channel.

import { command } from '../core/shell/commands';
import { parseInstallKind, type InstallKind } from '../core/updatePanel';

export async function readInstallKind(): Promise<InstallKind> {
  return parseInstallKind(await command('updater.install_kind'));
}
