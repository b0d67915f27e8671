// The "while you were away" card: what agents finished since the user last looked, and what is
// still running. Each finished task opens like a cockpit row.

import { useId } from 'react';
import { runningLine, type AgentBrief } from '../../core/agentBrief';
import type { Task } from '../../core/records';
import { CheckIcon, CloseIcon, SparkleIcon } from '../../shared/lineIcons';
import './cockpit.css';

export interface AwayBriefProps {
  brief: AgentBrief;
  onDismiss(): void;
  onOpenTask(task: Task): void;
}

export function AwayBrief({ brief, onDismiss, onOpenTask }: AwayBriefProps) {
  const headlineId = useId();
  const finishedId = useId();
  const running = runningLine(brief.running);
  return (
    <section className="away-brief" aria-labelledby={headlineId}>
      <div className="away-brief-head">
        <span className="away-brief-sign">
          <SparkleIcon />
        </span>
        <h2 id={headlineId} className="away-brief-headline">
          {brief.headline}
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
    </section>
  );
}
