// The update channel of the shell, loaded only when the user first checks for an update: the
// settings view imports it on demand, so the main bundle does not carry it.

import { command } from '../core/shell/commands';
import { listen } from '../core/shell/shell';
import type { DownloadEvent } from '../core/updatePanel';

export const PROGRESS_EVENT = 'updater:download-progress';

export interface PendingUpdate {
  version: string;
  /** Downloads, verifies and installs; events arrive in order Started, Progress…, Finished. */
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

/** Null when no newer version exists. */
export async function checkForUpdate(): Promise<PendingUpdate | null> {
  const found = await command('updater.check');
  if (!found || typeof found.version !== 'string') return null;
  const version = found.version;
  return {
    version,
    async downloadAndInstall(onEvent) {
      const stop = listen<DownloadEvent>(PROGRESS_EVENT, onEvent);
      try {
        await command('updater.download_and_install', { version });
      } finally {
        stop();
      }
    },
  };
}
