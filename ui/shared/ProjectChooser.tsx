// The project chooser: a button that opens a searchable list of projects, recently used ones
// first, optionally with a first entry standing for "all projects" or "no project".

import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
} from 'react';
import { createPortal } from 'react-dom';
import {
  chooserEntries,
  DEFAULT_SENTINEL,
  headingBefore,
  portalPlacement,
  type ChooserProject,
} from '../core/projectChooser';
import { NO_COLOUR } from '../core/sidebarProjects';
import './projectChooser.css';

export interface ProjectChooserProps {
  projects: readonly ChooserProject[];
  value: string | null;
  onChange(projectId: string | null): void;
  recentIds?: readonly string[];
  allowNone?: boolean;
  sentinelLabel?: string;
  primaryIds?: readonly string[] | null;
  disabled?: boolean;
  compact?: boolean;
  /** Accessible name; default "Project". */
  label?: string;
  placeholder?: string;
  /** Float the list above the whole window. */
  portal?: boolean;
  align?: 'left' | 'right';
}

export function ColourDot({ color }: { color: string | null }) {
  return (
    <span className="colour-dot" aria-hidden="true" style={{ background: color || NO_COLOUR }} />
  );
}

export function ProjectChooser({
  projects,
  value,
  onChange,
  recentIds = [],
  allowNone = false,
  sentinelLabel = DEFAULT_SENTINEL,
  primaryIds = null,
  disabled = false,
  compact = false,
  label = 'Project',
  placeholder = 'Select a project',
  portal = false,
  align = 'left',
}: ProjectChooserProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [highlight, setHighlight] = useState(0);
  const [placement, setPlacement] = useState<CSSProperties | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  const listId = useId();

  const entries = useMemo(
    () => chooserEntries(projects, search, { recentIds, allowNone, sentinelLabel, primaryIds }),
    [projects, search, recentIds, allowNone, sentinelLabel, primaryIds],
  );
  const chosen = projects.find((p) => p.id === value) ?? null;
  const shown = chosen ? chosen.name : allowNone ? sentinelLabel : placeholder;
  const isDisabled = disabled || projects.length === 0;

  const close = useCallback(() => {
    setOpen(false);
    setSearch('');
    setPlacement(null);
  }, []);

  const pick = (index: number) => {
    const entry = entries[index];
    if (!entry) return;
    onChange(entry.id);
    close();
    button.current?.focus();
  };

  // Clamp the highlight when the list shrinks.
  useEffect(() => {
    setHighlight((h) => Math.min(h, Math.max(0, entries.length - 1)));
  }, [entries.length]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (root.current?.contains(target) || list.current?.contains(target)) return;
      close();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open, close]);

  useEffect(() => {
    if (!open || !list.current) return;
    list.current
      .querySelector<HTMLElement>(`[data-index="${highlight}"]`)
      ?.scrollIntoView?.({ block: 'nearest' });
  }, [open, highlight]);

  useLayoutEffect(() => {
    if (!open || !portal) return;
    const place = () => {
      const r = button.current?.getBoundingClientRect();
      if (!r) return;
      const p = portalPlacement(r, window.innerWidth, window.innerHeight);
      setPlacement({
        position: 'fixed',
        left: p.left,
        width: p.width,
        top: p.top,
        bottom: p.bottom,
        maxHeight: Math.min(p.maxHeight, 360),
      });
    };
    place();
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    return () => {
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
    };
  }, [open, portal]);

  // Opening puts the caret in the search box, once the list can take focus: a floating list
  // stays hidden until it is placed, and a hidden box refuses the focus.
  const ready = open && (!portal || placement !== null);
  useEffect(() => {
    if (ready) searchBox.current?.focus();
  }, [ready]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((h) => Math.min(Math.max(0, entries.length - 1), Math.max(0, h + step)));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (entries.length > 0) pick(highlight);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
      button.current?.focus();
    }
  };

  const panel = open ? (
    <div
      ref={list}
      className={`chooser-panel${compact ? ' chooser-compact' : ''}${portal ? ' chooser-portal' : ''} chooser-${align}`}
      style={portal ? (placement ?? { position: 'fixed', visibility: 'hidden' }) : undefined}
    >
      <input
        ref={searchBox}
        className="chooser-search"
        type="text"
        role="combobox"
        aria-label={`Search ${label.toLowerCase() === 'project' ? 'projects' : label}`}
        aria-expanded="true"
        aria-controls={listId}
        aria-activedescendant={entries.length > 0 ? `${listId}-${highlight}` : undefined}
        aria-autocomplete="list"
        placeholder="Search projects…"
        value={search}
        onChange={(event) => {
          setSearch(event.target.value);
          setHighlight(0);
        }}
        onKeyDown={onKeyDown}
      />
      <div id={listId} role="listbox" aria-label={label} className="chooser-list">
        {entries.map((entry, index) => {
          const heading = headingBefore(entries, index);
          return (
            <div key={entry.id ?? '\u0000sentinel'} role="presentation">
              {heading ? (
                <div className="chooser-heading" role="presentation">
                  {heading}
                </div>
              ) : null}
              <div
                id={`${listId}-${index}`}
                data-index={index}
                role="option"
                aria-selected={entry.id === value}
                className={`chooser-option${index === highlight ? ' is-highlighted' : ''}${entry.id === value ? ' is-selected' : ''}`}
                title={entry.name}
                onMouseEnter={() => setHighlight(index)}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => pick(index)}
              >
                {entry.section === 'sentinel' ? null : <ColourDot color={entry.color} />}
                <span className="chooser-name">{entry.name}</span>
              </div>
            </div>
          );
        })}
      </div>
      {entries.length === 0 ? <p className="chooser-empty">No projects match “{search}”.</p> : null}
    </div>
  ) : null;

  return (
    <div ref={root} className={`chooser${compact ? ' chooser-compact' : ''}`}>
      <button
        ref={button}
        type="button"
        className={`chooser-button${chosen || allowNone ? '' : ' is-placeholder'}`}
        // The shown choice is part of the name, so a voice command saying it reaches the button.
        aria-label={`${label}: ${shown}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        title={shown}
        disabled={isDisabled}
        onClick={() => (open ? close() : (setOpen(true), setHighlight(0)))}
      >
        {chosen ? (
          <ColourDot color={chosen.color} />
        ) : allowNone ? (
          <ColourDot color={null} />
        ) : null}
        <span className="chooser-name">{shown}</span>
        <span className="chooser-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {panel && portal ? createPortal(panel, document.body) : panel}
    </div>
  );
}
