// The weekly recap card at the top of the task list: what the user and the user's agents closed
// since Monday.

import { useId } from 'react';
import type { RecapFigures } from '../../core/reminders';
import { ChartIcon, CloseIcon } from '../../shared/lineIcons';
import './recap.css';

export interface WeeklyRecapCardProps {
  figures: RecapFigures;
  onDismiss(): void;
}

export function WeeklyRecapCard({ figures, onDismiss }: WeeklyRecapCardProps) {
  const headlineId = useId();
  return (
    <section className="recap-card" aria-labelledby={headlineId}>
      <div className="recap-head">
        <span className="recap-sign">
          <ChartIcon />
        </span>
        <h2 id={headlineId} className="recap-headline">
          {figures.headline}
        </h2>
        <button
          type="button"
          className="icon-button icon-button-small"
          aria-label="Dismiss"
          title="Dismiss"
          onClick={onDismiss}
        >
          <CloseIcon />
        </button>
      </div>
      <dl className="recap-tiles">
        <div className="recap-tile">
          <dt>You closed</dt>
          <dd>{figures.myDone}</dd>
        </div>
        <div className="recap-tile">
          <dt>Your agents</dt>
          <dd>{figures.agentDone}</dd>
        </div>
      </dl>
    </section>
  );
}
