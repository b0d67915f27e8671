// The "Updates" row of the settings view: check, install with a visible download, and a plain
// reason when something fails. The shell's update channel is loaded on the first check.

import { useEffect, useId, useReducer, useRef, useState } from 'react';
import { platformTexts } from '../../core/platform';
import {
  classifyUpdateError,
  initialUpdateState,
  progressTracker,
  updateReducer,
  updateRow,
  type InstallKind,
  type UpdateEvent,
  type UpdateState,
} from '../../core/updatePanel';
import { readInstallKind } from '../../state/installKind';
import type { PendingUpdate } from '../../state/updaterChannel';
import './updatePanel.css';

export interface UpdateChannel {
  checkForUpdate(): Promise<PendingUpdate | null>;
}

const loadChannel = (): Promise<UpdateChannel> => import('../../state/updaterChannel');

const isOffline = () => typeof navigator !== 'undefined' && navigator.onLine === false;

export function UpdatePanel({
  load = loadChannel,
  installKind = readInstallKind,
}: {
  load?: () => Promise<UpdateChannel>;
  /** How this copy was installed (tests give their own). */
  installKind?: () => Promise<InstallKind>;
}) {
  const [state, dispatch] = useReducer(updateReducer, initialUpdateState);
  // Until the shell answers (or if it cannot), the row reads as a copy that updates itself.
  const [kind, setKind] = useState<InstallKind>('folder');
  const current = useRef<UpdateState>(state);
  current.current = state;
  const pending = useRef<PendingUpdate | null>(null);
  const labelId = useId();
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    let mounted = true;
    installKind().then(
      (k) => {
        if (mounted) setKind(k);
      },
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, [installKind]);

  // Events after the row has gone away are dropped; the work itself goes on.
  const send = (event: UpdateEvent) => {
    if (!live.current) return;
    current.current = updateReducer(current.current, event);
    dispatch(event);
  };
  const fail = (err: unknown) =>
    send({ type: 'failed', message: classifyUpdateError(err, isOffline(), platformTexts()) });

  const check = async () => {
    send({ type: 'check' });
    try {
      const channel = await load();
      const found = await channel.checkForUpdate();
      pending.current = found;
      send(found ? { type: 'found', version: found.version } : { type: 'notFound' });
    } catch (err) {
      fail(err);
    }
  };

  const install = async () => {
    const now = current.current;
    const update = pending.current;
    if (now.kind !== 'available' || !update || kind === 'package') return;
    send({ type: 'install', version: now.version });
    const track = progressTracker();
    try {
      await update.downloadAndInstall((event) => send({ type: 'progress', pct: track(event) }));
      send({ type: 'installing' });
    } catch (err) {
      pending.current = null;
      fail(err);
    }
  };

  const row = updateRow(state, kind);
  const button = row.button;
  return (
    <div className="settings-row update-row">
      <div className="settings-row-text">
        <div className="settings-row-label" id={labelId}>
          Updates
        </div>
        <div className="settings-row-hint" role="status">
          {row.status}
          {row.note ? <span className="update-note">{row.note}</span> : null}
        </div>
      </div>
      {button ? (
        <div className="settings-row-control">
          <button
            type="button"
            className={
              button.primary ? 'button-primary button-small' : 'button-secondary button-small'
            }
            disabled={button.action === null}
            onClick={() => void (button.action === 'install' ? install() : check())}
          >
            {button.label}
          </button>
        </div>
      ) : null}
      {row.bar !== null ? (
        <progress className="update-progress" max={100} value={row.bar} aria-labelledby={labelId} />
      ) : null}
    </div>
  );
}
