import { memo } from 'react';
import type { Project } from '../../core/records';
import type { TaskFields } from '../../core/settings';
import { projectStatusLabel } from '../../core/taskListView';
import { VisibleFieldsMenu } from '../taskRow/VisibleFieldsMenu';

export interface ListHeaderProps {
  title: string;
  count: string;
  /** The filtered project, or null. */
  project: Project | null;
  myDay: boolean;
  /** Wide enough for the hints (the detail pane fits beside the list). */
  roomy: boolean;
  fields: TaskFields;
  onFieldsChange: (fields: TaskFields) => void;
  onLogIssue: (project: Project) => void;
}

/** The wide layout's view header: title, count, the project's bits and the list's actions. */
export const ListHeader = memo(function ListHeader({
  title,
  count,
  project,
  myDay,
  roomy,
  fields,
  onFieldsChange,
  onLogIssue,
}: ListHeaderProps) {
  return (
    <div className="view-header">
      <h1 className="view-title">{title}</h1>
      <span className="view-count">{count}</span>
      {project ? <ProjectHeaderBits project={project} wideEnough={roomy} /> : null}
      {myDay && roomy ? <span className="view-hint">Overdue, due today + your pins</span> : null}
      <div className="view-header-actions">
        {project ? (
          <button
            type="button"
            className="button-secondary button-small"
            title={`Log an issue in ${project.name}`}
            onClick={() => onLogIssue(project)}
          >
            Log an issue
          </button>
        ) : null}
        <VisibleFieldsMenu fields={fields} onChange={onFieldsChange} />
      </div>
    </div>
  );
});

function ProjectHeaderBits({ project, wideEnough }: { project: Project; wideEnough: boolean }) {
  const status = projectStatusLabel(project.status);
  const progress =
    project.progress === null ? null : Math.max(0, Math.min(100, Math.round(project.progress)));
  return (
    <>
      {status ? <span className="status-badge">{status}</span> : null}
      {progress !== null ? (
        <span className="view-progress" title={`${progress}% complete`}>
          <span className="progress-bar" aria-hidden="true">
            <span style={{ width: `${progress}%` }} />
          </span>
          {progress}%
        </span>
      ) : null}
      {wideEnough ? <span className="view-hint">All assignees</span> : null}
    </>
  );
}
