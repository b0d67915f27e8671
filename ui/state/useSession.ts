// The authentication state holder as a hook: restores the active workspace's session when it
// mounts and drops late results when it unmounts.

import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { defaultSessionDeps } from '../core/shell/appServices';
import {
  createSessionHolder,
  type AuthFailure,
  type SessionDeps,
  type SessionHolder,
  type SessionState,
} from '../core/session';

export interface SessionApi {
  state: SessionState;
  signIn(): void;
  signUp(): void;
  cancelSignIn(): void;
  signOut(orgId: string): void;
  applyAuthFailure(failure: AuthFailure): void;
}

const LOADING: SessionState = { status: 'loading' };
const idle = () => () => {};

export function useSession(
  makeDeps: (clearQueries: () => void) => SessionDeps = defaultSessionDeps,
): SessionApi {
  const queryClient = useQueryClient();
  const [holder, setHolder] = useState<SessionHolder | null>(null);

  useEffect(() => {
    const made = createSessionHolder(makeDeps(() => queryClient.clear()));
    setHolder(made);
    void made.restore();
    return () => made.dispose();
  }, [makeDeps, queryClient]);

  const state = useSyncExternalStore(
    holder ? holder.subscribe : idle,
    holder ? holder.getState : () => LOADING,
  );

  const actions = useMemo(
    () => ({
      signIn: () => void holder?.signIn(),
      signUp: () => void holder?.signUp(),
      cancelSignIn: () => holder?.cancelSignIn(),
      signOut: (orgId: string) => void holder?.signOut(orgId),
      applyAuthFailure: (failure: AuthFailure) => void holder?.applyAuthFailure(failure),
    }),
    [holder],
  );
  return useMemo(() => ({ state, ...actions }), [state, actions]);
}
