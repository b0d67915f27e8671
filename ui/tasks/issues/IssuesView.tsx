// The issues tab's list: the workspace's issues narrowed by project, status, owner and text,
// with "Load more" up to a thousand and "Log an issue". Choices are stored in the settings.

import { useEffect, useMemo, useRef, useState } from 'react';
import { now } from '../../core/clock';
import { IssueSeverities, IssueStatuses, OPEN_ISSUE_STATUSES } from '../../core/enums';
import { formatAge } from '../../core/format';
import {
  countMyIssues,
  issueProjectOptions,
  tallyStatuses,
  validIssueProjectFilter,
} from '../../core/filters';
import {
  ISSUE_LIMIT_START,
  countChip,
  issueEmptyText,
  issueRowMeta,
  loadMoreLabel,
  nextIssueLimit,
  projectFilterResetDue,
  projectIssues,
  SEVERITY_COLORS,
  statusIssues,
  visibleIssues,
} from '../../core/issues';
import type { Issue, Project } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import type { Settings } from '../../core/settings';
import { ProjectChooser } from '../../shared/ProjectChooser';
import { useIssueList } from '../../state/issueQueries';
import { StatusFilterMenu } from '../../shared/StatusFilterMenu';
import './issues.css';

export interface IssuesViewProps {
  orgId: string;
  userId: string;
  client: ServiceClient;
  projects: readonly Project[];
  offline: boolean;
  settings: Pick<Settings, 'issueStatusFilter' | 'issueProjectFilter' | 'issueOwnerScope'>;
  writeSettings(changes: Partial<Settings>): void;
  onOpen(issue: Issue): void;
  onLog(): void;
}

const NO_ISSUES: Issue[] = [];

export function IssuesView({
  orgId,
  userId,
  client,
  projects,
  offline,
  settings,
  writeSettings,
  onOpen,
  onLog,
}: IssuesViewProps) {
  const [limit, setLimit] = useState(ISSUE_LIMIT_START);
  const [search, setSearch] = useState('');
  const query = useIssueList(orgId, client, limit, offline);
  const issues = query.data?.issues ?? NO_ISSUES;
  const total = query.data?.total ?? 0;
  const loadedOk = query.isSuccess;

  const options = useMemo(
    () => issueProjectOptions(issues, projects as Project[]),
    [issues, projects],
  );
  const project = settings.issueProjectFilter;
  // A stored project with no loaded issue reads as all, once the list is known; one set while
  // the list is shown waits for the list fetched after it.
  const { isFetching, dataUpdatedAt } = query;
  const seenProject = useRef(project);
  const setOver = useRef<number | null>(null);
  useEffect(() => {
    if (project !== seenProject.current) {
      seenProject.current = project;
      setOver.current = dataUpdatedAt;
    }
    const due = projectFilterResetDue({
      loaded: loadedOk,
      fetching: isFetching,
      unknown: !!project && validIssueProjectFilter(project, options) === null,
      dataUpdatedAt,
      setOver: setOver.current,
    });
    if (due) writeSettings({ issueProjectFilter: null });
  }, [loadedOk, isFetching, dataUpdatedAt, project, options, writeSettings]);

  const me = userId || null;
  const filters = {
    project: validIssueProjectFilter(project, options),
    statuses: settings.issueStatusFilter,
    scope: settings.issueOwnerScope,
    userId: me,
    search,
  };
  const shown = visibleIssues(issues, filters);
  const counts = tallyStatuses(projectIssues(issues, filters.project), (i) => i.status);
  const mineCount = countMyIssues(statusIssues(issues, filters), me);
  const next = nextIssueLimit(issues.length, total, limit);

  return (
    <div className="issues-view">
      {next !== null && loadedOk ? (
        <button
          type="button"
          className="button-secondary button-small issues-more"
          disabled={query.isFetching}
          onClick={() => setLimit(next)}
        >
          {query.isFetching ? 'Loading…' : loadMoreLabel(issues.length, total)}
        </button>
      ) : null}
      <div className="issues-head">
        <span className="chip issues-count" aria-label={`${shown.length} issues shown`}>
          {countChip(shown.length, issues.length)}
        </span>
        {offline ? null : (
          <button type="button" className="button-primary button-small" onClick={onLog}>
            Log an issue
          </button>
        )}
      </div>
      {loadedOk && issues.length > 0 ? (
        <div className="issues-filters">
          <input
            type="search"
            className="issues-search"
            placeholder="Search issues…"
            aria-label="Search issues"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <div className="issues-filter-row">
            {options.length >= 2 ? (
              <ProjectChooser
                projects={options.map((o) => ({
                  id: o.id,
                  name: o.name,
                  color: o.project?.color ?? null,
                }))}
                value={filters.project}
                onChange={(id) => writeSettings({ issueProjectFilter: id })}
                allowNone
                sentinelLabel="All projects"
                placeholder="All projects"
                label="Filter issues by project"
                compact
              />
            ) : null}
            {me ? (
              <div className="issues-owner" role="group" aria-label="Filter issues by owner">
                <button
                  type="button"
                  className="toggle-button"
                  aria-pressed={settings.issueOwnerScope === 'all'}
                  onClick={() => writeSettings({ issueOwnerScope: 'all' })}
                >
                  All
                </button>
                <button
                  type="button"
                  className="toggle-button"
                  aria-pressed={settings.issueOwnerScope !== 'all'}
                  onClick={() => writeSettings({ issueOwnerScope: 'mine' })}
                >
                  Mine <span className="issues-mine-count">{mineCount}</span>
                </button>
              </div>
            ) : null}
            <StatusFilterMenu
              statuses={IssueStatuses}
              selected={settings.issueStatusFilter}
              onChange={(selected) => writeSettings({ issueStatusFilter: selected })}
              counts={counts}
              label="Filter issues by status"
              reset={{
                label: 'Reset to open work',
                run: () => writeSettings({ issueStatusFilter: [...OPEN_ISSUE_STATUSES] }),
              }}
              compact
            />
          </div>
        </div>
      ) : null}
      {query.isPending && !offline ? (
        <p className="issues-note">Loading issues…</p>
      ) : query.isError ? (
        <p className="issues-note" role="alert">
          Couldn&apos;t load issues.
        </p>
      ) : shown.length === 0 ? (
        <div className="issues-empty">
          <span className="issues-empty-mark" aria-hidden="true">
            ✓
          </span>
          <p>{issueEmptyText(search, issues.length, total, filters.project)}</p>
        </div>
      ) : (
        <ul className="issue-list">
          {shown.map((issue) => (
            <li key={issue.id}>
              <IssueRow issue={issue} onOpen={onOpen} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function IssueRow({ issue, onOpen }: { issue: Issue; onOpen(issue: Issue): void }) {
  const severity = `${IssueSeverities.label(issue.severity)} severity`;
  const meta = issueRowMeta(issue);
  return (
    <button type="button" className="issue-row" onClick={() => onOpen(issue)}>
      <span
        className="issue-dot"
        title={severity}
        style={{ background: SEVERITY_COLORS[issue.severity] }}
      >
        <span className="sr-only">{severity}</span>
      </span>
      <span className="issue-row-main">
        <span className="issue-row-title">{issue.title}</span>
        {meta ? (
          <span className="issue-row-meta" title={meta}>
            {meta}
          </span>
        ) : null}
      </span>
      <span className="chip issue-row-status">{IssueStatuses.label(issue.status)}</span>
      <span className="issue-row-age">{formatAge(issue.reportedAt, now())}</span>
    </button>
  );
}
