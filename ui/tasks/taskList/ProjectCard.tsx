import { useRef } from 'react';
import { projectLink } from '../../core/links';
import type { Project } from '../../core/records';
import { projectStatusLabel, timelineText } from '../../core/taskListView';
import { useCompanionHost } from '../../shared/CompanionHost';
import { Dialog } from '../../shared/Dialog';
import { ColourDot } from '../../shared/ProjectChooser';

/** A project's summary over the list, opened from a row's project chip. */
export function ProjectCard({
  project,
  filtered,
  onClose,
  onShowOnly,
}: {
  project: Project;
  /** Already the list's filter: no "Show only this project". */
  filtered: boolean;
  onClose(): void;
  onShowOnly(): void;
}) {
  const host = useCompanionHost();
  const close = useRef<HTMLButtonElement>(null);
  const status = projectStatusLabel(project.status);
  const progress =
    project.progress === null ? null : Math.max(0, Math.min(100, Math.round(project.progress)));
  const timeline = timelineText(project.startDate, project.endDate);
  return (
    <Dialog label={`Project ${project.name}`} onClose={onClose} className="project-card">
      <div className="project-card-head">
        <ColourDot color={project.color} />
        <h2 className="project-card-name">{project.name}</h2>
        {status ? <span className="status-badge">{status}</span> : null}
      </div>
      <dl className="project-card-facts">
        {progress !== null ? (
          <div>
            <dt>Progress</dt>
            <dd className="project-card-progress">
              <span className="progress-bar" aria-hidden="true">
                <span style={{ width: `${progress}%` }} />
              </span>
              {progress}%
            </dd>
          </div>
        ) : null}
        {timeline ? (
          <div>
            <dt>Timeline</dt>
            <dd>{timeline}</dd>
          </div>
        ) : null}
        {project.taskCount !== null ? (
          <div>
            <dt>Tasks</dt>
            <dd>{project.taskCount}</dd>
          </div>
        ) : null}
        {project.ownerName ? (
          <div>
            <dt>Owner</dt>
            <dd>{project.ownerName}</dd>
          </div>
        ) : null}
      </dl>
      {project.description ? (
        <div className="project-card-description" tabIndex={0}>
          {project.description}
        </div>
      ) : null}
      <div className="dialog-actions">
        <button ref={close} type="button" className="button-secondary" onClick={onClose}>
          Close
        </button>
        <button
          type="button"
          className="button-secondary"
          onClick={() => {
            onClose();
            host.openExternal(projectLink(host.appBaseUrl, project.id));
          }}
        >
          Open in Brevora
        </button>
        {filtered ? null : (
          <button type="button" className="button-primary" onClick={onShowOnly}>
            Show only this project
          </button>
        )}
      </div>
    </Dialog>
  );
}
