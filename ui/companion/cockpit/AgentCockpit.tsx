// The agent cockpit: the tasks the user delegated to agents, searchable and filtered, blocked ones
// first. Each row opens the task; its buttons copy the web link or open it in the browser.

import { useEffect, useId, useRef, useState, type MouseEvent } from 'react';
import {
  AGENT_FILTER_LABELS,
  agentDotOf,
  agentDueText,
  agentFilterCounts,
  filterAgentTasks,
  groupAgentTasks,
  isDone,
} from '../../core/agentWork';
import { formatShortDate } from '../../core/dateKeys';
import { TaskStatuses } from '../../core/enums';
import { taskLink } from '../../core/links';
import type { Task } from '../../core/records';
import { AGENT_FILTERS, type AgentFilter } from '../../core/settings';
import { ColourDot } from '../../shared/ProjectChooser';
import { useCompanionHost } from '../../shared/CompanionHost';
import { IconButton } from '../../shared/IconButton';
import { CheckIcon, CloseIcon, CopyIcon, ExternalIcon, SearchIcon } from '../../shared/lineIcons';
import './cockpit.css';

export interface AgentCockpitProps {
  tasks: readonly Task[];
  loading: boolean;
  failed: boolean;
  filter: AgentFilter;
  onFilterChange(filter: AgentFilter): void;
  onOpenTask(task: Task): void;
  /** Today's local date key. */
  today: string;
}

export const COPIED_MS = 1_600;
export const COPY_FAILED_MS = 2_600;

export function AgentCockpit({
  tasks,
  loading,
  failed,
  filter,
  onFilterChange,
  onOpenTask,
  today,
}: AgentCockpitProps) {
  const [search, setSearch] = useState('');

  if (loading) {
    return (
      <div className="agent-cockpit" aria-busy="true">
        <div className="agent-placeholder" aria-hidden="true" />
        <div className="agent-placeholder" aria-hidden="true" />
      </div>
    );
  }
  if (failed) {
    return (
      <div className="agent-cockpit">
        <p className="agent-message" role="alert">
          Could not load what your agents are doing. It will retry.
        </p>
      </div>
    );
  }
  if (tasks.length === 0) {
    return (
      <div className="agent-cockpit agent-empty">
        <h2>Nothing delegated yet</h2>
        <p>Tasks you hand to an agent show up here, so you can see what they are doing.</p>
      </div>
    );
  }

  const passing = filterAgentTasks(tasks, filter, search);
  const counts = agentFilterCounts(tasks, search);
  const { needsYou, others } = groupAgentTasks(passing);

  return (
    <div className="agent-cockpit">
      <div className="agent-toolbar">
        <SearchBox value={search} onChange={setSearch} />
        <div className="agent-filters" role="group" aria-label="Filter agent work">
          {AGENT_FILTERS.map((key) => (
            <button
              key={key}
              type="button"
              className="toggle-button agent-filter"
              aria-pressed={filter === key}
              onClick={() => onFilterChange(key)}
            >
              {AGENT_FILTER_LABELS[key]}
              {counts[key] > 0 ? <span className="agent-filter-count">{counts[key]}</span> : null}
            </button>
          ))}
        </div>
      </div>
      {passing.length === 0 ? (
        <p className="agent-message">Nothing matches that.</p>
      ) : (
        <>
          <AgentGroup
            heading={`Needs you · ${needsYou.length}`}
            tasks={needsYou}
            onOpenTask={onOpenTask}
            today={today}
          />
          <AgentGroup
            heading={`Delegated to agents · ${others.length}`}
            tasks={others}
            onOpenTask={onOpenTask}
            today={today}
          />
        </>
      )}
    </div>
  );
}

function SearchBox({ value, onChange }: { value: string; onChange(text: string): void }) {
  const field = useRef<HTMLInputElement>(null);
  return (
    <div className="agent-search">
      <SearchIcon />
      <input
        ref={field}
        type="search"
        aria-label="Search agent work"
        placeholder="Search agent work…"
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && value !== '') {
            e.preventDefault();
            e.stopPropagation();
            onChange('');
          }
        }}
      />
      {value !== '' ? (
        <IconButton
          label="Clear search"
          icon={CloseIcon}
          size="small"
          className="agent-search-clear"
          onClick={() => {
            onChange('');
            field.current?.focus();
          }}
        />
      ) : null}
    </div>
  );
}

function AgentGroup({
  heading,
  tasks,
  onOpenTask,
  today,
}: {
  heading: string;
  tasks: Task[];
  onOpenTask(task: Task): void;
  today: string;
}) {
  const headingId = useId();
  if (tasks.length === 0) return null;
  return (
    <section className="agent-group" aria-labelledby={headingId}>
      <h2 id={headingId} className="agent-group-heading">
        {heading}
      </h2>
      <ul className="agent-rows">
        {tasks.map((task) => (
          <AgentRow key={task.id} task={task} onOpen={onOpenTask} today={today} />
        ))}
      </ul>
    </section>
  );
}

type CopyState = 'idle' | 'copied' | 'failed';

const COPY_TEXTS: Record<CopyState, { tooltip: string; label: string }> = {
  idle: { tooltip: 'Copy link', label: 'Copy link' },
  copied: { tooltip: 'Copied', label: 'Link copied' },
  failed: { tooltip: 'Could not copy', label: 'Could not copy link' },
};

/** Writes through the web view's clipboard; a missing clipboard is a failure. */
async function writeClipboard(text: string): Promise<void> {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clipboard?.writeText) throw new Error('no clipboard');
  await clipboard.writeText(text);
}

function useCopyState(): [CopyState, (text: string) => void] {
  const [state, setState] = useState<CopyState>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      clearTimeout(timer.current);
    };
  }, []);
  const show = (next: CopyState, ms: number) => {
    if (!live.current) return;
    clearTimeout(timer.current);
    setState(next);
    timer.current = setTimeout(() => setState('idle'), ms);
  };
  const copy = (text: string) => {
    writeClipboard(text).then(
      () => show('copied', COPIED_MS),
      () => show('failed', COPY_FAILED_MS),
    );
  };
  return [state, copy];
}

/** Clicks on the row's own buttons and links do their own thing. */
function landedOnControl(e: MouseEvent<HTMLElement>): boolean {
  const target = e.target as HTMLElement;
  const control = target.closest('button, a');
  return control !== null && control !== e.currentTarget.querySelector('.agent-row-open');
}

function AgentRow({
  task,
  onOpen,
  today,
}: {
  task: Task;
  onOpen(task: Task): void;
  today: string;
}) {
  const host = useCompanionHost();
  const [copyState, copy] = useCopyState();
  const ids = useId();
  const metaId = `${ids}-meta`;
  const parentId = `${ids}-parent`;
  const link = taskLink(host.appBaseUrl, task.project.id, task.id);
  const due = agentDueText(task, today, (key) => formatShortDate(key));
  const dot = agentDotOf(task);
  const done = isDone(task);
  const copyTexts = COPY_TEXTS[copyState];

  return (
    <li
      className={`agent-row agent-row-${dot}`}
      onClick={(e) => {
        if (!landedOnControl(e)) onOpen(task);
      }}
    >
      <span className={`agent-dot agent-dot-${dot}`} aria-hidden="true" />
      <div className="agent-row-body">
        {task.parent ? (
          <span className="agent-row-parent" id={parentId}>
            {task.parent.title}
          </span>
        ) : null}
        {/* Named by the title alone; the parent and the details describe it. */}
        <button
          type="button"
          className={`agent-row-open agent-row-title${done ? ' agent-row-title-done' : ''}`}
          aria-describedby={task.parent ? `${parentId} ${metaId}` : metaId}
        >
          {task.title}
        </button>
        <span className="agent-row-meta" id={metaId}>
          {task.assignee ? <span className="agent-chip">{task.assignee.name}</span> : null}
          <span className="agent-project" title={task.project.name}>
            <ColourDot color={task.project.color} />
            <span className="agent-project-name">{task.project.name}</span>
          </span>
          <span className="agent-status">{TaskStatuses.label(task.status)}</span>
          <span className={due.tone === 'overdue' ? 'agent-due agent-due-overdue' : 'agent-due'}>
            {due.text}
          </span>
        </span>
      </div>
      <span className="agent-row-actions">
        <IconButton
          label={copyTexts.label}
          tooltip={copyTexts.tooltip}
          icon={copyState === 'copied' ? CheckIcon : CopyIcon}
          className="agent-copy"
          onClick={() => copy(link)}
        />
        <IconButton
          label="Open in Brevora"
          icon={ExternalIcon}
          onClick={() => host.openExternal(link)}
        />
      </span>
    </li>
  );
}
