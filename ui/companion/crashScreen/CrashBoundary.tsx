// The crash boundary around a window's whole interface: when a view fails to render it records
// the error and shows the crash screen until the window reloads.

import { Component, useState, type ErrorInfo, type ReactNode } from 'react';
import { errorLogText, readErrorLog, recordError, renderFailure } from '../../core/errorLog';
import { crashShellCall } from '../../state/crashShell';
import './crashScreen.css';

type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

export interface CrashBoundaryProps {
  /** The quick-add window's smaller form, without the hint. */
  compact?: boolean;
  children: ReactNode;
  /** The shell's commands (window dragging, the fallback clipboard). */
  call?: Invoke;
}

interface CrashState {
  error: unknown;
  details: string | null;
}

export class CrashBoundary extends Component<CrashBoundaryProps, CrashState> {
  override state: CrashState = { error: null, details: null };

  static getDerivedStateFromError(error: unknown): Partial<CrashState> {
    return { error: error ?? new Error('Unknown error') };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    const failure = renderFailure(error, info.componentStack);
    recordError('render', failure.message, failure.stack || undefined);
    this.setState({ details: failure.details });
  }

  override render() {
    if (this.state.error === null) return this.props.children;
    const details = this.state.details ?? renderFailure(this.state.error, null).details;
    return (
      <CrashScreen
        compact={this.props.compact ?? false}
        details={details}
        call={this.props.call ?? crashShellCall}
      />
    );
  }
}

/** Puts text on the clipboard: the web view's own, else the shell's. */
async function copyToClipboard(text: string, call: Invoke): Promise<void> {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (clipboard?.writeText) {
    try {
      await clipboard.writeText(text);
      return;
    } catch {
      // Refused (no permission, no focus): try the shell's clipboard.
    }
  }
  await call('clipboard.write_text', { text });
}

export function CrashScreen({
  compact,
  details,
  call,
}: {
  compact: boolean;
  details: string;
  call: Invoke;
}) {
  const [copied, setCopied] = useState(false);

  const copy = async () => {
    try {
      await copyToClipboard(errorLogText(readErrorLog()), call);
      setCopied(true);
    } catch {
      // No clipboard: the button keeps its label.
    }
  };

  const reload = () => {
    try {
      window.location.reload();
    } catch {
      // Nothing else to do.
    }
  };

  return (
    <div className={`crash-screen${compact ? ' crash-screen-compact' : ''}`}>
      <div
        className="crash-drag"
        data-drag-region=""
        onMouseDown={(event) => {
          if (event.button === 0) call('window.start_dragging').catch(() => {});
        }}
      />
      <main className="crash-body" aria-labelledby="crash-heading">
        <h1 id="crash-heading">Brevora Tasks hit an error</h1>
        <p>
          Reloading usually fixes it. Your queued changes are saved locally and will sync once the
          app is back.
        </p>
        {compact ? null : (
          <p className="crash-hint">
            If reloading does not help, quit from the tray icon and open the app again. Sending the
            details below turns this into something fixable.
          </p>
        )}
        <div className="crash-actions">
          <button type="button" className="button-primary" onClick={reload}>
            Reload
          </button>
          <button type="button" className="button-secondary" onClick={() => void copy()}>
            {copied ? 'Copied' : 'Copy details'}
          </button>
        </div>
        <pre className="crash-details" tabIndex={0} aria-label="Error details">
          {details}
        </pre>
      </main>
    </div>
  );
}
