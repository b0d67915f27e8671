// How this copy was installed, asked of the shell once per update row. Small and in the main
// bundle: the row's first line depends on it before any check loads the update channel.

import { invoke } from '../core/shell/shell';
import { parseInstallKind, type InstallKind } from '../core/updatePanel';

export async function readInstallKind(): Promise<InstallKind> {
  return parseInstallKind(await invoke<unknown>('updater.install_kind'));
}
