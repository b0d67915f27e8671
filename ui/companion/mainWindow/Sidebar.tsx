import { memo, useState } from 'react';
import type { GroupedTasks } from '../../core/dueGrouping';
import { ACTIVE_PROJECT_STATUSES, ProjectStatuses } from '../../core/enums';
import {
  sidebarEntries,
  sidebarEntryPressed,
  type NavCounts,
  type SidebarAction,
} from '../../core/mainWindow/navigation';
import type { WorkspaceIdentity } from '../../core/orgIdentity';
import type { Task } from '../../core/records';
import { projectStatusCounts, sidebarProjects } from '../../core/sidebarProjects';
import { openTasksTooltip } from '../../core/taskListView';
import { track } from '../../core/track';
import { useMainWindowFrame } from '../../state/mainWindowApi';
import { useSettings } from '../../state/useSettings';
import { WorkspaceAvatar } from '../../shared/Avatar';
import { IconButton } from '../../shared/IconButton';
import { ColourDot } from '../../shared/ProjectChooser';
import {
  AgentIcon,
  BulbIcon,
  CloseIcon,
  ExternalIcon,
  FlagIcon,
  GearIcon,
  InboxIcon,
  ListIcon,
  SignOutIcon,
  SunIcon,
  type LineIcon,
} from '../../shared/lineIcons';
import { StatusFilterMenu } from '../../shared/StatusFilterMenu';
import { NavEntryMarks } from './NavEntryMarks';

const ICONS: Record<SidebarAction, LineIcon> = {
  myDay: SunIcon,
  myTasks: ListIcon,
  agents: AgentIcon,
  issues: FlagIcon,
  ideas: BulbIcon,
  inbox: InboxIcon,
  tasks: ListIcon,
};

function NavIcon({ action }: { action: SidebarAction }) {
  const Glyph = ICONS[action];
  return <Glyph />;
}

export interface SidebarProps {
  width: number;
  identity: WorkspaceIdentity;
  email: string;
  counts: NavCounts;
  /** The user's grouped tasks, for each project's open count. */
  grouped: GroupedTasks<Task>;
  onOpenDashboard(): void;
  onOpenSettings(): void;
  onSignOut(): void;
}

/**
 * The wide layout's sidebar: identity, navigation, projects, and the three bottom entries. It
 * reads no task store: a change of the list draws it again only when its counts changed.
 */
export const Sidebar = memo(function Sidebar({
  width,
  identity,
  email,
  counts,
  grouped,
  onOpenDashboard,
  onOpenSettings,
  onSignOut,
}: SidebarProps) {
  const { state, dispatch } = useMainWindowFrame();

  const select = (action: SidebarAction) => {
    if (action === 'myDay') {
      if (!(state.myDay && state.tab === 'tasks')) track('my_day_toggled');
      dispatch({ type: 'sidebarMyDay' });
    } else if (action === 'myTasks') {
      dispatch({ type: 'sidebarMyTasks' });
    } else {
      dispatch({ type: 'tab', tab: action });
    }
  };

  return (
    <nav
      className="sidebar"
      aria-label="Sidebar"
      style={{ width: `var(--mw-sidebar-live, ${width}px)` }}
    >
      <div className="sidebar-identity">
        <WorkspaceAvatar name={identity.name} logo={identity.logo} size={32} />
        <div className="sidebar-identity-text">
          <div className="sidebar-org">{identity.name}</div>
          <div className="sidebar-email">{email}</div>
        </div>
      </div>

      <ul className="sidebar-nav">
        {sidebarEntries(counts).map((entry) => (
          <li key={entry.action}>
            <button
              type="button"
              className="sidebar-entry"
              aria-pressed={sidebarEntryPressed(entry.action, state)}
              onClick={() => select(entry.action)}
            >
              <span className="sidebar-icon" aria-hidden="true">
                <NavIcon action={entry.action} />
              </span>
              <span className="sidebar-label">{entry.label}</span>
              <NavEntryMarks entry={entry} countClass="sidebar-count" />
            </button>
          </li>
        ))}
      </ul>

      <SidebarProjects grouped={grouped} />

      <div className="sidebar-bottom">
        <button type="button" className="sidebar-entry" onClick={onOpenDashboard}>
          <span className="sidebar-icon" aria-hidden="true">
            <ExternalIcon />
          </span>
          <span className="sidebar-label">Open Brevora</span>
        </button>
        <button type="button" className="sidebar-entry" onClick={onOpenSettings}>
          <span className="sidebar-icon" aria-hidden="true">
            <GearIcon />
          </span>
          <span className="sidebar-label">Settings</span>
        </button>
        <button type="button" className="sidebar-entry" onClick={onSignOut}>
          <span className="sidebar-icon" aria-hidden="true">
            <SignOutIcon />
          </span>
          <span className="sidebar-label">Sign out</span>
        </button>
      </div>
    </nav>
  );
});

/** The "Projects" section: status filter, the filter box from 7 projects, the entries. */
function SidebarProjects({ grouped }: { grouped: GroupedTasks<Task> }) {
  const { projects, state, dispatch } = useMainWindowFrame();
  const [settings, writeSettings] = useSettings();
  const [box, setBox] = useState('');
  const all = projects.allProjects;
  if (all.length === 0) return null;

  const listed = sidebarProjects(all, settings.projectStatusFilter, grouped, box);
  const resetStatuses = () => writeSettings({ projectStatusFilter: [...ACTIVE_PROJECT_STATUSES] });

  return (
    <section className="sidebar-projects" aria-labelledby="sidebar-projects-heading">
      <div className="sidebar-projects-head">
        <h2 id="sidebar-projects-heading">Projects</h2>
        <StatusFilterMenu
          compact
          // The sidebar scrolls, and would clip a menu that opens inside it.
          portal
          statuses={ProjectStatuses}
          selected={settings.projectStatusFilter}
          counts={projectStatusCounts(all)}
          label="Filter projects by status"
          onChange={(next) => writeSettings({ projectStatusFilter: next })}
          reset={{ label: 'Reset to active work', run: resetStatuses }}
        />
      </div>
      {listed.showFilterBox ? (
        <div className="sidebar-project-box">
          <input
            type="text"
            value={box}
            placeholder="Filter projects…"
            aria-label="Filter projects"
            onChange={(e) => setBox(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                e.preventDefault();
                setBox('');
              }
            }}
          />
          {box ? (
            <IconButton
              label="Clear project filter"
              icon={CloseIcon}
              size="small"
              onClick={() => setBox('')}
            />
          ) : null}
        </div>
      ) : null}
      {listed.entries.length === 0 ? (
        <p className="sidebar-projects-empty">
          {box.trim() ? (
            'No projects match that.'
          ) : (
            <>
              No projects with these statuses.{' '}
              <button type="button" className="button-link" onClick={resetStatuses}>
                Reset
              </button>
            </>
          )}
        </p>
      ) : (
        <ul className="sidebar-project-list">
          {listed.entries.map(({ project, openCount }) => {
            const active = state.tab === 'tasks' && state.projectFilter === project.id;
            return (
              <li key={project.id}>
                <button
                  type="button"
                  className="sidebar-project"
                  aria-pressed={active}
                  onClick={() => dispatch({ type: 'sidebarProject', projectId: project.id })}
                >
                  <ColourDot color={project.color} />
                  <span className="sidebar-project-name" title={project.name}>
                    {project.name}
                  </span>
                  {openCount > 0 ? ' ' : null}
                  {openCount > 0 ? (
                    <span className="sidebar-count" title={openTasksTooltip(openCount)}>
                      {openCount}
                    </span>
                  ) : null}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
