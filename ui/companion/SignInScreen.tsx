import { appConfig } from '../core/config';
import type { SessionState } from '../core/session';
import { track } from '../core/track';
import { AppMark } from '../shared/AppMark';
import { useCompanionHost } from '../shared/CompanionHost';

function hostOf(origin: string): string {
  try {
    return new URL(origin).host;
  } catch {
    return origin;
  }
}

export function SignInScreen({
  state,
  signIn,
  signUp,
  cancelSignIn,
  siteOrigin = appConfig().siteOrigin,
}: {
  state: SessionState;
  signIn(): void;
  signUp(): void;
  cancelSignIn(): void;
  siteOrigin?: string;
}) {
  const host = useCompanionHost();
  const signingIn = state.status === 'signing-in';
  const error = state.status === 'signed-out' ? state.error : undefined;
  const siteHost = hostOf(siteOrigin);
  const origin = siteOrigin.replace(/\/+$/, '');

  const openPricing = () => {
    track('pricing_opened');
    host.openExternal(`${origin}/pricing`);
  };

  return (
    <main className="sign-in" aria-label="Sign in">
      <div className="sign-in-column">
        <AppMark size={56} />
        <h1>Brevora Tasks</h1>
        <p className="sign-in-tagline">Your tasks and your agents, always a click away.</p>
        {error ? (
          <div className="sign-in-error" role="alert">
            {error}
          </div>
        ) : null}
        <button type="button" className="button-primary" onClick={signIn} disabled={signingIn}>
          {signingIn ? 'Waiting for your browser…' : 'Sign in'}
        </button>
        {signingIn ? (
          <button type="button" className="button-secondary" onClick={cancelSignIn}>
            Cancel
          </button>
        ) : (
          <button type="button" className="button-secondary" onClick={signUp}>
            Create an account
          </button>
        )}
        <p className="sign-in-hint">
          {signingIn
            ? 'Finish signing in in the browser window that just opened. You can cancel and try again at any time.'
            : `Either opens your browser, so your password is only ever typed on ${siteHost}.`}
        </p>
        {signingIn ? null : (
          <p className="sign-in-footer">
            Free plan available, no credit card needed.{' '}
            <button
              type="button"
              className="link-button"
              title={`Opens ${siteHost}/pricing in your browser`}
              onClick={openPricing}
            >
              See pricing
            </button>
          </p>
        )}
      </div>
    </main>
  );
}
