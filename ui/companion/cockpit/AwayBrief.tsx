// The "while you were away" card: what agents finished since the user last looked, and what is
// still running. Each finished task opens like a cockpit row.

import { useId } from 'react';
import { runningLine, type AgentBrief } from '../../core/agentBrief';
import type { Task } from '../../core/records';
import { CheckIcon, SparkleIcon } from '../../shared/lineIcons';
import { NudgeCard } from '../../shared/NudgeCard';
import './cockpit.css';

export interface AwayBriefProps {
  brief: AgentBrief;
  onDismiss(): void;
  onOpenTask(task: Task): void;
}

export function AwayBrief({ brief, onDismiss, onOpenTask }: AwayBriefProps) {
  const finishedId = useId();
  const running = runningLine(brief.running);
  return (
    <NudgeCard
      className="away-brief"
      tone="accent"
      sign={<SparkleIcon />}
      headline={brief.headline}
      onDismiss={onDismiss}
    >
      {brief.finished.length > 0 ? (
        <div className="away-brief-finished" role="group" aria-labelledby={finishedId}>
          <h3 id={finishedId} className="away-brief-label">
            Finished
          </h3>
          <ul>
            {brief.finished.map((task) => (
              <li key={task.id}>
                <button type="button" className="away-brief-item" onClick={() => onOpenTask(task)}>
                  <span className="away-brief-check">
                    <CheckIcon size={14} />
                  </span>
                  <span className="away-brief-title">{task.title}</span>
                  {task.assignee ? <span className="agent-chip">{task.assignee.name}</span> : null}
                </button>
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      {running ? <p className="away-brief-running">{running}</p> : null}
    </NudgeCard>
  );
}
