import type { ReactNode } from 'react';
import { IconButton } from './IconButton';
import { BackIcon } from './lineIcons';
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
      <IconButton label={backLabel} icon={BackIcon} onClick={onBack} />
      <h2 className="detail-heading">{heading}</h2>
      {children}
    </header>
  );
}
