// The frame of the cards that nudge the user from the top of a view (the away brief, the weekly
// recap): a sign, the headline as the card's name, a dismiss button, then the card's own body.

import { useId, type ReactNode } from 'react';
import { IconButton } from './IconButton';
import { CloseIcon } from './lineIcons';
import './nudgeCard.css';

export interface NudgeCardProps {
  /** The card's own class, beside the frame's. */
  className: string;
  /** Colours of the sign and the wash behind the headline. */
  tone: 'accent' | 'success';
  sign: ReactNode;
  headline: string;
  onDismiss(): void;
  children?: ReactNode;
}

export function NudgeCard({
  className,
  tone,
  sign,
  headline,
  onDismiss,
  children,
}: NudgeCardProps) {
  const headlineId = useId();
  return (
    <section className={`nudge-card nudge-card-${tone} ${className}`} aria-labelledby={headlineId}>
      <div className="nudge-card-head">
        <span className="nudge-card-sign">{sign}</span>
        <h2 id={headlineId} className="nudge-card-headline">
          {headline}
        </h2>
        <IconButton label="Dismiss" icon={CloseIcon} size="small" onClick={onDismiss} />
      </div>
      {children}
    </section>
  );
}
