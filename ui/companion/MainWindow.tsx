import { useEffect, useMemo } from 'react';
import { appFetch, defaultUserIdDeps } from '../core/appServices';
import type { StoredToken } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import type { AuthFailure } from '../core/session';
import { userIdSupplier } from '../core/session';
import { makeSessionClient } from '../core/sessionClient';
import { readSettings } from '../core/settings';
import { useTaskStore } from '../core/useTaskStore';

export interface MainWindowProps {
  session: StoredToken;
  notice?: AuthFailure;
  signOut(orgId: string): void;
  applyAuthFailure(failure: AuthFailure): void;
  /** The session's client; made from the session when not given. */
  client?: ServiceClient;
}

function useSessionClient(session: StoredToken, given?: ServiceClient): ServiceClient {
  return useMemo(
    () =>
      given ??
      makeSessionClient(session, {
        fetchImpl: appFetch(),
        getUserId: userIdSupplier(session, defaultUserIdDeps()),
      }),
    [given, session],
  );
}

/** The signed-in window: the workspace, the user, the open-task count and "Sign out". */
export function MainWindow({
  session,
  notice,
  signOut,
  applyAuthFailure,
  client,
}: MainWindowProps) {
  const sessionClient = useSessionClient(session, client);
  const pollSeconds = useMemo(() => readSettings().pollSeconds, []);
  const store = useTaskStore(session, pollSeconds, sessionClient);

  // Auth failures of the task list end or flag the session; other queries' are not forwarded.
  const { authFailure } = store;
  useEffect(() => {
    if (authFailure) applyAuthFailure(authFailure);
  }, [authFailure, applyAuthFailure]);

  const count = store.loading ? null : store.openTotal;
  return (
    <main className="main-window" aria-label="Brevora Tasks">
      <section className="workspace-identity" aria-label="Workspace">
        <div className="workspace-name">{session.org_name}</div>
        <div className="workspace-email">{session.email}</div>
        <button type="button" className="button-secondary" onClick={() => signOut(session.org_id)}>
          Sign out
        </button>
      </section>
      {notice ? (
        <div className="notice-banner" role="status">
          {notice.message}
        </div>
      ) : null}
      <section className="task-summary" aria-label="My tasks">
        {count === null ? (
          <p className="muted">Loading…</p>
        ) : (
          <p>
            <span className="open-count" data-open-count={count}>
              {count}
            </span>{' '}
            open {count === 1 ? 'task' : 'tasks'}
          </p>
        )}
        {store.offline ? <p className="muted">Offline. Showing your last synced tasks.</p> : null}
        {store.pendingCount > 0 ? (
          <p className="muted">
            {store.pendingCount} {store.pendingCount === 1 ? 'change' : 'changes'} waiting to sync
          </p>
        ) : null}
      </section>
    </main>
  );
}
