import type { ReactNode } from 'react';
import './detailPane.css';

/** The details pane's header: a back button, the pane's heading, then the pane's own actions. */
export function DetailHeader({
  heading,
  onBack,
  backLabel = 'Back',
  children,
}: {
  heading: string;
  onBack: () => void;
  backLabel?: string;
  children?: ReactNode;
}) {
  return (
    <header className="detail-header">
      <button
        type="button"
        className="icon-button"
        aria-label={backLabel}
        title={backLabel}
        onClick={onBack}
      >
        <span aria-hidden="true">←</span>
      </button>
      <h2 className="detail-heading">{heading}</h2>
      {children}
    </header>
  );
}
