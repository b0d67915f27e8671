// The project chooser's entries and the placement of its floating list.

export interface ChooserProject {
  id: string;
  name: string;
  color: string | null;
}

export type ChooserSection = 'sentinel' | 'recent' | 'all';

export interface ChooserEntry {
  /** Null for the sentinel ("All projects", "No project"). */
  id: string | null;
  name: string;
  color: string | null;
  section: ChooserSection;
}

export interface ChooserOptions {
  recentIds?: readonly string[];
  allowNone?: boolean;
  sentinelLabel?: string;
  primaryIds?: readonly string[] | null;
}

export const DEFAULT_SENTINEL = 'All projects';

export function chooserEntries(
  projects: readonly ChooserProject[],
  search: string,
  options: ChooserOptions = {},
  locale?: string | string[],
): ChooserEntry[] {
  const query = search.trim().toLowerCase();
  const sentinel = options.sentinelLabel ?? DEFAULT_SENTINEL;
  const entries: ChooserEntry[] = [];
  if (options.allowNone && (query === '' || sentinel.toLowerCase().includes(query))) {
    entries.push({ id: null, name: sentinel, color: null, section: 'sentinel' });
  }
  const primary = options.primaryIds ? new Set(options.primaryIds) : null;
  const base =
    query === '' && primary && projects.some((p) => primary.has(p.id))
      ? projects.filter((p) => primary.has(p.id))
      : projects;
  const collator = new Intl.Collator(locale);
  const byName = (a: ChooserProject, b: ChooserProject) => collator.compare(a.name, b.name);
  const entry = (p: ChooserProject, section: ChooserSection): ChooserEntry => ({
    id: p.id,
    name: p.name,
    color: p.color,
    section,
  });
  if (query !== '') {
    for (const p of base.filter((p) => p.name.toLowerCase().includes(query)).sort(byName)) {
      entries.push(entry(p, 'all'));
    }
    return entries;
  }
  const listed = new Set<string>();
  const byId = new Map(base.map((p) => [p.id, p]));
  for (const id of options.recentIds ?? []) {
    const p = byId.get(id);
    if (p && !listed.has(id)) {
      listed.add(id);
      entries.push(entry(p, 'recent'));
    }
  }
  for (const p of [...base].sort(byName)) {
    if (!listed.has(p.id)) entries.push(entry(p, 'all'));
  }
  return entries;
}

/** The heading that stands before entry `index`, if any. */
export function headingBefore(entries: readonly ChooserEntry[], index: number): string | null {
  const e = entries[index];
  if (!e) return null;
  const first = entries.findIndex((x) => x.section === e.section);
  if (first !== index) return null;
  if (e.section === 'recent') return 'Recent';
  if (e.section === 'all' && entries.slice(0, index).some((x) => x.section === 'recent')) {
    return 'All projects';
  }
  return null;
}

export interface Rect {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

export interface Placement {
  left: number;
  width: number;
  /** Set when the list opens below the button. */
  top?: number;
  /** Set when it opens above: the list's bottom edge, from the window's top. */
  bottom?: number;
  maxHeight: number;
}

export const PORTAL_MIN_WIDTH = 260;
const EDGE = 8;
const ROOM_BELOW = 340;
const GAP = 4;
/** Less room than this on both sides (a small window, such as quick add's): cover the window. */
export const PORTAL_MIN_ROOM = 180;

/** Where the floating list goes for a button at `button` in a window of the given size. */
export function portalPlacement(
  button: Rect,
  windowWidth: number,
  windowHeight: number,
): Placement {
  const width = Math.max(button.width, PORTAL_MIN_WIDTH);
  const left = Math.max(EDGE, Math.min(button.left, windowWidth - EDGE - width));
  const below = windowHeight - button.bottom;
  const above = button.top;
  if (below < PORTAL_MIN_ROOM && above < PORTAL_MIN_ROOM) {
    return { left, width, top: EDGE, maxHeight: Math.max(0, windowHeight - 2 * EDGE) };
  }
  if (below < ROOM_BELOW && above > below) {
    return {
      left,
      width,
      bottom: windowHeight - button.top + GAP,
      maxHeight: Math.max(0, button.top - GAP - EDGE),
    };
  }
  return {
    left,
    width,
    top: button.bottom + GAP,
    maxHeight: Math.max(0, windowHeight - button.bottom - GAP - EDGE),
  };
}
