// The weekly recap card at the top of the task list: what the user and the user's agents closed
// since Monday.

import type { RecapFigures } from '../../core/reminders';
import { ChartIcon } from '../../shared/lineIcons';
import { NudgeCard } from '../../shared/NudgeCard';
import './recap.css';

export interface WeeklyRecapCardProps {
  figures: RecapFigures;
  onDismiss(): void;
}

export function WeeklyRecapCard({ figures, onDismiss }: WeeklyRecapCardProps) {
  return (
    <NudgeCard
      className="recap-card"
      tone="success"
      sign={<ChartIcon />}
      headline={figures.headline}
      onDismiss={onDismiss}
    >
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
    </NudgeCard>
  );
}
