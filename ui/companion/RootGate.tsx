import { lazy, Suspense, useEffect } from 'react';
import { platformTexts } from '../core/platform';
import type { SessionDeps } from '../core/session';
import { useSession } from '../state/useSession';
import { SignInScreen } from './SignInScreen';
import { TitleBar } from './TitleBar';
import './gate.css';

// The signed-in window is most of the interface's code. It loads while the session is restored,
// so the first screen does not wait for it.
const loadMainWindow = () => import('./mainWindow/MainWindow');
const MainWindow = lazy(() => loadMainWindow().then(({ MainWindow }) => ({ default: MainWindow })));

function Loading() {
  return (
    <div className="gate-loading" role="status">
      Loading…
    </div>
  );
}

/**
 * The main window's gate: "Loading…" while the active workspace's session is restored, then the
 * main window when signed in, else the sign-in screen; all under the title bar.
 */
export function RootGate({
  makeDeps,
}: {
  /** The session holder's surroundings; the shell's by default. Must be a stable function. */
  makeDeps?: (clearQueries: () => void) => SessionDeps;
}) {
  const { state, signIn, signUp, cancelSignIn, signOut, applyAuthFailure } = useSession(makeDeps);
  useEffect(() => {
    // After the first frame: loading and compiling that code would otherwise hold it up.
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => void loadMainWindow(), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, []);

  let screen;
  if (state.status === 'loading') {
    screen = <Loading />;
  } else if (state.status === 'signed-in') {
    screen = (
      <Suspense fallback={<Loading />}>
        <MainWindow
          key={state.token.org_id}
          session={state.token}
          notice={state.notice}
          signOut={signOut}
          applyAuthFailure={applyAuthFailure}
        />
      </Suspense>
    );
  } else {
    screen = (
      <SignInScreen state={state} signIn={signIn} signUp={signUp} cancelSignIn={cancelSignIn} />
    );
  }
  return (
    <div
      className={`app-frame${platformTexts().titleBarStyle === 'frame' ? ' app-frame-system' : ''}`}
    >
      <TitleBar />
      <div className="app-body">{screen}</div>
    </div>
  );
}
