import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import {
  memo,
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import type { Task } from '../../core/records';
import { countedLabel } from '../../core/taskListView';

/** Above this many rows only the rows in view (and a margin around them) are in the page. */
export const VIRTUAL_FROM_ROWS = 100;
const ROW_PX = 38;
const HEAD_PX = 30;
const OVERSCAN = 12;
// `.task-row + .task-row` keeps adjacent rows this far apart.
const ROW_GAP_PX = 1;

export interface ListSection {
  key: string;
  /** The section's accessible name. */
  label: string;
  className?: string;
  /** The heading or toggle above the rows. */
  head: ReactNode;
  tasks: readonly Task[];
}

type Item =
  | { kind: 'head'; key: string; section: number }
  | { kind: 'row'; key: string; section: number; task: Task; pos: number };

interface Props {
  sections: readonly ListSection[];
  renderRow: (task: Task) => ReactNode;
  /** A row kept in the page wherever the list is scrolled (the selection). */
  keepId: string | null;
}

/**
 * Sections of rows in document order. A long list draws every section and heading, but only the
 * rows near the view (plus the selected and the focused row); a spacer stands for each run of
 * rows left out, so the page keeps its height and the scroll bar its place.
 */
export function VirtualSections({ sections, renderRow, keepId }: Props) {
  const group = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLElement | null>(null);
  const [scrollMargin, setScrollMargin] = useState(0);
  const [focusedId, setFocusedId] = useState<string | null>(null);

  const { items, indexById } = useMemo(() => flatten(sections), [sections]);
  const virtual = items.length - sections.length > VIRTUAL_FROM_ROWS;

  // Where the sections start inside the scrolling box; content above them may change height.
  useLayoutEffect(() => {
    const el = group.current;
    if (!el || !virtual) return;
    if (!scroller.current?.contains(el)) scroller.current = scrollParent(el);
    const box = scroller.current;
    const top = box.getBoundingClientRect().top;
    const margin = Math.round(el.getBoundingClientRect().top - top + box.scrollTop);
    if (Math.abs(margin - scrollMargin) > 1) setScrollMargin(margin);
  });

  const keep = useMemo(() => {
    const out: number[] = [];
    items.forEach((item, i) => item.kind === 'head' && out.push(i));
    for (const id of [keepId, focusedId]) {
      const at = id === null ? undefined : indexById.get(id);
      if (at !== undefined) out.push(at);
    }
    return out;
  }, [items, indexById, keepId, focusedId]);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const all = new Set(defaultRangeExtractor(range));
      for (const i of keep) all.add(i);
      return [...all].sort((a, b) => a - b);
    },
    [keep],
  );

  // A row not drawn yet is taken to be as tall as most drawn rows: a row coming into view then
  // changes neither the list's height nor, once measured, makes the list draw again.
  const [rowPx, setRowPx] = useState(ROW_PX);
  // The same functions while the items and that height are: a new key function is what makes
  // the virtualizer place every row again, which a long list feels on each redraw.
  const { estimateSize, getItemKey } = useMemo(
    () => ({
      estimateSize: (i: number) => (items[i]?.kind === 'head' ? HEAD_PX : rowPx),
      getItemKey: (i: number) => items[i]?.key ?? i,
    }),
    [items, rowPx],
  );
  const getScrollElement = useCallback(() => scroller.current, []);

  const virtualizer = useVirtualizer<HTMLElement, HTMLElement>({
    count: items.length,
    enabled: virtual,
    getScrollElement,
    estimateSize,
    getItemKey,
    initialRect: { width: 0, height: typeof window === 'undefined' ? 800 : window.innerHeight },
    overscan: OVERSCAN,
    gap: ROW_GAP_PX,
    scrollMargin,
    rangeExtractor,
  });

  // Rows are drawn by TaskRow; their place in the list is set here, on the element, so a row
  // whose task did not change is not drawn again when rows above it come and go.
  useLayoutEffect(() => {
    const root = group.current;
    if (!root) return;
    for (const li of root.querySelectorAll<HTMLElement>('li[data-task-id]')) {
      const at = virtual ? indexById.get(li.dataset.taskId ?? '') : undefined;
      const item = at === undefined ? undefined : items[at];
      if (item?.kind !== 'row') {
        li.removeAttribute('data-index');
        li.removeAttribute('aria-posinset');
        li.removeAttribute('aria-setsize');
        continue;
      }
      li.setAttribute('data-index', String(at));
      li.setAttribute('aria-posinset', String(item.pos + 1));
      li.setAttribute('aria-setsize', String(sections[item.section]!.tasks.length));
    }
    if (!virtual) return;
    const usual = mostCommon(
      [...root.querySelectorAll<HTMLElement>('li[data-index]')].map((li) => li.offsetHeight),
      rowPx,
    );
    if (usual !== rowPx) setRowPx(usual);
    for (const el of root.querySelectorAll<HTMLElement>('[data-index]')) {
      virtualizer.measureElement(el);
    }
    virtualizer.measureElement(null);
  });

  const drawn = virtual ? virtualizer.getVirtualItems() : null;

  // Which rows each section draws, with the space of the rows left out before each run.
  const bySection: { task: Task; gapBefore: number }[][] = sections.map(() => []);
  const tail: number[] = sections.map(() => 0);
  if (drawn === null) {
    for (const item of items) {
      if (item.kind === 'row') bySection[item.section]!.push({ task: item.task, gapBefore: 0 });
    }
  } else {
    let prev: { end: number; row: boolean; section: number } | null = null;
    for (const v of drawn) {
      const item = items[v.index]!;
      if (prev !== null) {
        const adjacentRows = item.kind === 'row' && prev.row && v.start - prev.end === ROW_GAP_PX;
        const gap = Math.max(0, v.start - prev.end - (adjacentRows ? ROW_GAP_PX : 0));
        // A gap before a heading belongs at the end of the section above it.
        if (item.kind === 'head') tail[prev.section]! += gap;
        else if (item.kind === 'row') {
          bySection[item.section]!.push({ task: item.task, gapBefore: gap });
        }
      } else if (item.kind === 'row') {
        bySection[item.section]!.push({ task: item.task, gapBefore: 0 });
      }
      prev = { end: v.end, row: item.kind === 'row', section: item.section };
    }
    if (prev !== null) {
      const end = virtualizer.getTotalSize() + scrollMargin;
      tail[prev.section]! += Math.max(0, end - prev.end);
    }
  }

  if (sections.length === 0) return null;
  return (
    <div
      ref={group}
      className="task-sections"
      onFocus={(event) => {
        if (!virtual) return;
        const row = (event.target as HTMLElement).closest<HTMLElement>('li[data-task-id]');
        setFocusedId(row?.dataset.taskId ?? null);
      }}
    >
      {sections.map((section, s) => (
        <section
          key={section.key}
          className={`task-section${section.className ? ` ${section.className}` : ''}`}
          aria-label={section.label}
        >
          <div
            className="task-section-head"
            data-index={virtual ? indexById.get(`head:${section.key}`) : undefined}
          >
            {section.head}
          </div>
          {section.tasks.length > 0 ? (
            <ul className="task-rows">
              {bySection[s]!.flatMap(({ task, gapBefore }) =>
                gapBefore > 0
                  ? [<Gap key={`gap:${task.id}`} height={gapBefore} />, renderRow(task)]
                  : [renderRow(task)],
              )}
              {tail[s]! > 0 ? <Gap height={tail[s]!} /> : null}
            </ul>
          ) : null}
        </section>
      ))}
    </div>
  );
}

/** The space of rows not in the page; hidden from assistive technology. */
function Gap({ height }: { height: number }) {
  return <li className="task-rows-gap" aria-hidden="true" style={{ height }} />;
}

function flatten(sections: readonly ListSection[]) {
  const items: Item[] = [];
  const indexById = new Map<string, number>();
  sections.forEach((section, s) => {
    indexById.set(`head:${section.key}`, items.length);
    items.push({ kind: 'head', key: `head:${section.key}`, section: s });
    section.tasks.forEach((task, pos) => {
      indexById.set(task.id, items.length);
      items.push({ kind: 'row', key: task.id, section: s, task, pos });
    });
  });
  return { items, indexById };
}

/** The height most of `heights` have (the fallback when none is above zero). */
function mostCommon(heights: readonly number[], fallback: number): number {
  const counts = new Map<number, number>();
  let best = fallback;
  let bestCount = 0;
  for (const h of heights) {
    if (h <= 0) continue;
    const n = (counts.get(h) ?? 0) + 1;
    counts.set(h, n);
    if (n > bestCount) [best, bestCount] = [h, n];
  }
  return best;
}

/** The nearest box that scrolls the list, or the page. */
function scrollParent(el: HTMLElement): HTMLElement {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return p;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/** A section's heading with its count; drawn again only when the title or count changes. */
export const SectionHeading = memo(function SectionHeading({
  title,
  count,
  danger,
}: {
  title: string;
  count: number;
  danger: boolean;
}) {
  return (
    <h2 className={`task-section-title${danger ? ' task-section-danger' : ''}`}>
      {countedLabel(title, count)}
    </h2>
  );
});
