import { useQueryClient } from '@tanstack/react-query';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ideaDraftFromText } from '../../core/format';
import { filterShowingCapturedIdea } from '../../core/ideas';
import { taskLink } from '../../core/links';
import { browserStorage } from '../../core/localStore';
import { todaysPins, togglePin } from '../../core/myDay';
import { keys } from '../../core/queryKeys';
import { pushRecentProject, type QuickAddParse } from '../../core/quickAdd';
import type { Project, Task } from '../../core/records';
import type { TaskFields } from '../../core/settings';
import {
  BUCKET_LABELS,
  countAll,
  countedLabel,
  myDayButtonCount,
  myDaySet,
  noMatchText,
  normalizeQuery,
  offlineText,
  truncationText,
  viewHeading,
  viewLists,
} from '../../core/taskListView';
import {
  completeConfirmMessage,
  deleteConfirmMessage,
  openSubtasks,
} from '../../core/taskRowRules';
import { OPEN_BUCKETS } from '../../core/dueGrouping';
import { track } from '../../core/track';
import { useMainWindow } from '../../state/mainWindowApi';
import { useSettings } from '../../state/useSettings';
import { useCompanionHost } from '../../shared/CompanionHost';
import { ConfirmDialog, type ConfirmRequest } from '../../shared/Dialog';
import { IconButton } from '../../shared/IconButton';
import { CloseIcon } from '../../shared/lineIcons';
import { ProjectChooser } from '../../shared/ProjectChooser';
import { FocusBrief } from '../focusBrief/FocusBrief';
import { QuickAddField } from '../quickAdd/QuickAddField';
import { TaskRow, type RowActions } from '../taskRow/TaskRow';
import { VisibleFieldsMenu } from '../taskRow/VisibleFieldsMenu';
import { ListAlerts } from './ListAlerts';
import { ListHeader } from './ListHeader';
import { ProjectCard } from './ProjectCard';
import { useListKeys } from './useListKeys';
import { SectionHeading, VirtualSections, type ListSection } from './VirtualSections';
import './taskList.css';

const MARKER_MS = 350;

// The list draws again at each change of the task store (a row busy, a task done); these parts
// show none of it and are kept as they are while their own props are.
const QuickAdd = memo(QuickAddField);
const Brief = memo(FocusBrief);

/** The "My tasks" view: the grouped list with its states, search, filters and keyboard work. */
export function TaskList() {
  const {
    session,
    store,
    projects,
    projectView,
    state,
    dispatch,
    layout,
    today,
    openTask,
    setQuickAddFocuser,
  } = useMainWindow();
  const host = useCompanionHost();
  const queryClient = useQueryClient();
  const [settings, writeSettings] = useSettings();
  const storage = useMemo(() => browserStorage(), []);

  const [query, setQuery] = useState('');
  const [completedOpen, setCompletedOpen] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [pins, setPins] = useState<string[]>(() => todaysPins(storage, today));
  const [marker, setMarker] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
  const [cardProjectId, setCardProjectId] = useState<string | null>(null);
  const quickAddInput = useRef<HTMLInputElement | null>(null);

  useEffect(() => setPins(todaysPins(storage, today)), [storage, today]);

  useEffect(() => {
    setQuickAddFocuser(() => quickAddInput.current?.focus());
    return () => setQuickAddFocuser(null);
  }, [setQuickAddFocuser]);

  // Opening a task's detail makes it the selection.
  useEffect(() => {
    if (state.openTaskId !== null) setSelectedId(state.openTaskId);
  }, [state.openTaskId]);

  const projectId = state.projectFilter;
  const inProjectView = projectId !== null && !state.myDay;
  const filteredProject = projects.allProjects.find((p) => p.id === projectId) ?? null;

  const myDayIds = useMemo(
    () => myDaySet(store.grouped, today, pins),
    [store.grouped, today, pins],
  );
  const lists = useMemo(
    () =>
      viewLists({
        grouped: store.grouped,
        projectGrouped: inProjectView ? projectView.grouped : null,
        myDay: state.myDay,
        projectId,
        myDayIds,
        query,
        justAddedIds: store.justAddedIds,
      }),
    [
      store.grouped,
      inProjectView,
      projectView.grouped,
      state.myDay,
      projectId,
      myDayIds,
      query,
      store.justAddedIds,
    ],
  );

  // The marker clears itself unless a newer completion replaced it.
  const markerTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(markerTimer.current), []);
  const startMarker = useCallback((id: string) => {
    clearTimeout(markerTimer.current);
    setMarker(id);
    markerTimer.current = setTimeout(() => setMarker(null), MARKER_MS);
  }, []);

  // Row callbacks read the latest store through a ref, so rows get the same object each time.
  const live = useRef({ store, host, storage, today });
  live.current = { store, host, storage, today };

  const toggleDone = useCallback(
    (task: Task, done: boolean) => {
      const { store: s } = live.current;
      const open = openSubtasks(task);
      if (done && open > 0) {
        setConfirm({
          message: completeConfirmMessage(task.title, open),
          confirmLabel: 'Complete anyway',
          onConfirm: () => {
            startMarker(task.id);
            void live.current.store.setDone(task, true);
          },
        });
        return;
      }
      if (done) startMarker(task.id);
      void s.setDone(task, done);
    },
    [startMarker],
  );

  const actions: RowActions = useMemo(
    () => ({
      onToggleDone: toggleDone,
      onSnooze: (task, when) => void live.current.store.snooze(task, when),
      onPickDate: (task, date) => void live.current.store.editTask(task.id, { dueDate: date }),
      onSetPriority: (task, priority) => void live.current.store.setPriority(task, priority),
      onTogglePin: (task) => {
        const { storage: st, today: t } = live.current;
        setPins(togglePin(st, t, task.id));
      },
      onCopyLink: (task) => {
        const { host: h } = live.current;
        h.copyText(taskLink(h.appBaseUrl, task.project.id, task.id)).catch(() => {});
      },
      onOpenInWeb: (task) => {
        const { host: h } = live.current;
        h.openExternal(taskLink(h.appBaseUrl, task.project.id, task.id));
      },
      onDelete: (task) =>
        setConfirm({
          message: deleteConfirmMessage(task.title, openSubtasks(task)),
          confirmLabel: 'Delete',
          variant: 'danger',
          onConfirm: () => void live.current.store.deleteTask(task),
        }),
      onProjectClick: (id) => setCardProjectId(id),
      onOpenDetail: (task) => openTask(task),
    }),
    [toggleDone, openTask],
  );

  useListKeys({
    order: lists.navOrder,
    selectedId,
    select: setSelectedId,
    quickAddInput,
    complete: (task) => toggleDone(task, true),
    snooze: (task) => void live.current.store.snooze(task, 'tomorrow'),
  });

  const online = !store.offline;
  const loading = store.loading || (inProjectView && projectView.loading && !projectView.grouped);
  const searching = normalizeQuery(query) !== '';
  // Every settings write re-reads the whole record, so `taskFields` is a new object after any
  // write: the rows get one that changes only with its values.
  const { project, priority, dueDate, subtasks, parent } = settings.taskFields;
  const fields = useMemo<TaskFields>(
    () => ({ project: project && !inProjectView, priority, dueDate, subtasks, parent }),
    [project, priority, dueDate, subtasks, parent, inProjectView],
  );
  const pickable = projects.projects;
  const canShowLoaded = !store.loading && online && !store.failed;

  const addTask = useCallback(
    (parse: QuickAddParse, target: string) =>
      live.current.store.addTask({
        projectId: target,
        title: parse.title,
        description: parse.description ?? null,
        dueDate: parse.dueDate ?? null,
        priority: parse.priority ?? null,
      }),
    [],
  );

  const { client } = store;
  const { ideaStatusFilter, recentProjectIds } = settings;
  const orgId = session.org_id;
  const captureIdea = useCallback(
    async (text: string) => {
      const draft = ideaDraftFromText(text);
      const idea = await client.createIdea({
        title: draft.title,
        description: draft.description,
      });
      track('idea_captured');
      const next = filterShowingCapturedIdea(ideaStatusFilter, idea.status);
      if (next) writeSettings({ ideaStatusFilter: next });
      // The ideas tab shows it on its next showing, however fresh its list was.
      void queryClient.invalidateQueries({ queryKey: keys.allIdeas(orgId) });
    },
    [client, ideaStatusFilter, writeSettings, queryClient, orgId],
  );
  const aiParse = useCallback((text: string) => client.parseTask(text), [client]);
  const storeDefaultProject = useCallback(
    (p: Project) => writeSettings({ defaultProjectId: p.id, defaultProjectName: p.name }),
    [writeSettings],
  );
  const storeProjectUsed = useCallback(
    (id: string) => writeSettings({ recentProjectIds: pushRecentProject(recentProjectIds, id) }),
    [writeSettings, recentProjectIds],
  );
  const storeFields = useCallback(
    (taskFields: TaskFields) => writeSettings({ taskFields }),
    [writeSettings],
  );
  const logIssue = useCallback(
    (p: Project) => {
      writeSettings({ issueProjectFilter: p.id });
      dispatch({ type: 'issuesView', view: { kind: 'log', projectId: p.id } });
      dispatch({ type: 'tab', tab: 'issues' });
      track('issue_log_opened_from_project');
    },
    [writeSettings, dispatch],
  );

  const rowFor = (task: Task, selectable: boolean) => (
    <TaskRow
      key={task.id}
      task={task}
      today={today}
      busy={store.mutatingId === task.id}
      fields={fields}
      selected={selectable && selectedId === task.id}
      justCompleted={marker === task.id}
      pinned={pins.includes(task.id)}
      canDelete={online}
      actions={actions}
    />
  );

  const completed = lists.buckets.completed;
  const completedShown = completedOpen || searching;
  // A section's head is the same element while its title and count are.
  const openSections = useMemo(() => {
    const shown: ListSection[] = [];
    const add = (key: string, title: string, tasks: Task[], danger = false) => {
      if (tasks.length === 0) return;
      const head = <SectionHeading title={title} count={tasks.length} danger={danger} />;
      shown.push({ key, label: title, head, tasks });
    };
    add('justAdded', 'Just added', lists.justAdded);
    for (const b of OPEN_BUCKETS) add(b, BUCKET_LABELS[b], lists.buckets[b], b === 'overdue');
    return shown;
  }, [lists]);
  const completedSections = useMemo<ListSection[]>(
    () =>
      completed.length === 0
        ? []
        : [
            {
              key: 'completed',
              label: 'Completed',
              className: 'task-section-completed',
              head: (
                <button
                  type="button"
                  className="completed-toggle"
                  aria-expanded={completedShown}
                  onClick={() => setCompletedOpen((o) => !o)}
                >
                  <span className="completed-chevron" aria-hidden="true">
                    ›
                  </span>
                  {countedLabel('Completed', completed.length)}
                </button>
              ),
              tasks: completedShown ? completed : [],
            },
          ],
    [completed, completedShown],
  );
  const openTasksAnywhere = store.openTotal > 0;
  const cardProject = projects.allProjects.find((p) => p.id === cardProjectId) ?? null;

  const heading = viewHeading({
    myDay: state.myDay,
    projectName: filteredProject?.name ?? null,
    openCount: lists.openCount,
    focusedCount: myDayIds.size,
  });

  return (
    <div className="task-list">
      {confirm ? <ConfirmDialog request={confirm} onClose={() => setConfirm(null)} /> : null}

      {layout.wide && !store.loading ? (
        <ListHeader
          title={heading.title}
          count={heading.count}
          project={filteredProject}
          myDay={state.myDay}
          roomy={layout.paneBeside}
          fields={settings.taskFields}
          onFieldsChange={storeFields}
          onLogIssue={logIssue}
        />
      ) : null}

      <ListAlerts
        pendingCount={store.pendingCount}
        droppedCount={store.droppedOps.length}
        onDismissDropped={store.dismissDroppedOps}
        mutationError={store.mutationError}
        onClearError={store.clearMutationError}
      />

      {online ? (
        <QuickAdd
          projects={projects.allProjects}
          defaultProjectId={settings.defaultProjectId}
          contextProjectId={projectId}
          recentProjectIds={recentProjectIds}
          inputRef={quickAddInput}
          onCreate={addTask}
          onDefaultProjectChange={storeDefaultProject}
          onProjectUsed={storeProjectUsed}
          onCaptureIdea={captureIdea}
          onAiParse={aiParse}
        />
      ) : null}

      <div className="focus-brief-slot">
        <Brief
          client={client}
          projectId={projectId}
          projectName={filteredProject?.name ?? null}
          visible={canShowLoaded && openTasksAnywhere}
        />
      </div>

      {!layout.wide && canShowLoaded && openTasksAnywhere ? (
        <div className="narrow-filters">
          <button
            type="button"
            className="toggle-button"
            aria-pressed={state.myDay}
            onClick={() => {
              if (!state.myDay) track('my_day_toggled');
              dispatch({ type: 'myDay', on: !state.myDay });
            }}
          >
            <span aria-hidden="true">☀</span> My Day
            {myDayButtonCount(state.myDay, myDayIds.size)}
          </button>
          {state.myDay ? (
            <span className="view-hint">
              Overdue, due today + your pins. Use the row menu to pin.
            </span>
          ) : null}
          {pickable.length > 1 ? (
            <div className="narrow-show">
              <span className="narrow-show-label">Show</span>
              <ProjectChooser
                projects={pickable}
                value={projectId}
                allowNone
                compact
                label="Filter by project"
                recentIds={settings.recentProjectIds}
                onChange={(id) => dispatch({ type: 'projectFilter', projectId: id })}
              />
              {projectId ? (
                <button
                  type="button"
                  className="button-link"
                  onClick={() => dispatch({ type: 'projectFilter', projectId: null })}
                >
                  Clear
                </button>
              ) : null}
              <VisibleFieldsMenu
                fields={settings.taskFields}
                onChange={(taskFields) => writeSettings({ taskFields })}
              />
            </div>
          ) : null}
        </div>
      ) : null}

      {cardProject ? (
        <ProjectCard
          project={cardProject}
          filtered={projectId === cardProject.id}
          onClose={() => setCardProjectId(null)}
          onShowOnly={() => {
            setCardProjectId(null);
            dispatch({ type: 'projectFilter', projectId: cardProject.id });
          }}
        />
      ) : null}

      {store.loading ? null : (
        <div className="list-search">
          <input
            type="search"
            className="list-search-input"
            placeholder="Search tasks…"
            aria-label="Search tasks"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') {
                e.preventDefault();
                setQuery('');
              }
            }}
          />
          {query ? (
            <IconButton
              label="Clear search"
              icon={CloseIcon}
              size="small"
              className="list-search-clear"
              onClick={() => setQuery('')}
            />
          ) : null}
        </div>
      )}

      {store.offline ? (
        <p className="list-line list-offline" role="status">
          {offlineText(store.offlineSince)}{' '}
          <button type="button" className="button-link" onClick={store.refetch}>
            Retry
          </button>
        </p>
      ) : null}

      {store.failed && !store.offline ? (
        <div className="list-empty" role="alert">
          <p className="list-empty-title">Could not load your tasks</p>
          <p className="muted">This is not an empty list. We could not reach Brevora.</p>
          <button type="button" className="button-primary" onClick={store.refetch}>
            Try again
          </button>
        </div>
      ) : loading ? (
        <ul className="task-rows task-rows-placeholder" aria-hidden="true">
          {[0, 1, 2].map((i) => (
            <li key={i} className="task-row task-row-placeholder">
              <span className="placeholder-dot" />
              <span className="placeholder-bar" />
            </li>
          ))}
        </ul>
      ) : (
        <>
          <VirtualSections
            sections={openSections}
            renderRow={(t) => rowFor(t, true)}
            keepId={selectedId}
          />

          {lists.fromProjectView && projectView.truncated ? (
            <p className="list-line">
              {truncationText(countAll(lists.buckets) + lists.justAdded.length, projectView.total)}
            </p>
          ) : null}

          {!lists.fromProjectView && canShowLoaded && (store.hasMore || store.loadingMore) ? (
            <button
              type="button"
              className="button-secondary list-more"
              disabled={store.loadingMore}
              onClick={store.loadMore}
            >
              {store.loadingMore ? 'Loading more…' : 'Load more tasks'}
            </button>
          ) : null}

          {inProjectView && projectView.failed ? (
            <p className="list-line list-warn">
              Could not load this project&apos;s tasks. It will retry.
            </p>
          ) : null}

          {canShowLoaded && store.openTotal === 0 ? (
            <div className="list-empty">
              <p className="list-empty-title">You&apos;re all caught up</p>
              <p className="muted">Add a task above, or enjoy the quiet.</p>
            </div>
          ) : null}

          {searching && lists.openCount === 0 && completed.length === 0 ? (
            <div className="list-empty">
              <p className="list-empty-title">{noMatchText(query)}</p>
              {store.hasMore || store.loadingMore ? (
                <>
                  <p className="muted">Only the tasks loaded so far were searched.</p>
                  <button
                    type="button"
                    className="button-secondary"
                    disabled={store.loadingMore}
                    onClick={store.loadMore}
                  >
                    {store.loadingMore ? 'Loading more…' : 'Load more and search again'}
                  </button>
                </>
              ) : null}
              <button type="button" className="button-link" onClick={() => setQuery('')}>
                Clear search
              </button>
            </div>
          ) : null}

          {openTasksAnywhere &&
          projectId !== null &&
          lists.openCount === 0 &&
          !searching &&
          filteredProject ? (
            <div className="list-empty">
              <p className="list-empty-title">No open tasks in {filteredProject.name}.</p>
              <button
                type="button"
                className="button-link"
                onClick={() => dispatch({ type: 'projectFilter', projectId: null })}
              >
                Show all projects
              </button>
            </div>
          ) : null}

          <VirtualSections
            sections={completedSections}
            renderRow={(t) => rowFor(t, false)}
            keepId={null}
          />
        </>
      )}
    </div>
  );
}
