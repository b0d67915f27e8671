// Small formatters over records. Time is always an input (`now` in milliseconds).

const SECOND = 1000;
const DAY = 86_400_000;
const ELLIPSIS = '…';

/**
 * "just now", "5m ago", "3h ago", "2d ago", else the local short date ("Jan 5").
 * An unparsable timestamp gives the empty string.
 */
export function formatRelativeTime(
  timestamp: string | null | undefined,
  now: number,
  locale?: string | string[],
): string {
  if (!timestamp) return '';
  const at = Date.parse(timestamp);
  if (Number.isNaN(at)) return '';
  const seconds = Math.round((now - at) / SECOND);
  if (seconds < 45) return 'just now';
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.round(hours / 24);
  if (days < 7) return `${days}d ago`;
  return new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' }).format(at);
}

/** How long something has been open: "today", "1 day", "12 days", "1 month", "4 months". */
export function formatAge(timestamp: string | null | undefined, now: number): string {
  if (!timestamp) return '';
  const at = Date.parse(timestamp);
  if (Number.isNaN(at)) return '';
  const days = Math.floor((now - at) / DAY);
  if (days <= 0) return 'today';
  if (days === 1) return '1 day';
  if (days < 30) return `${days} days`;
  const months = Math.floor(days / 30);
  return months === 1 ? '1 month' : `${months} months`;
}

export function formatFileSize(size: number): string {
  if (!Number.isFinite(size) || size < 0) return '';
  if (size < 1024) return `${Math.round(size)} B`;
  const kb = size / 1024;
  if (kb < 1024) return `${Math.round(kb)} KB`;
  const mb = kb / 1024;
  return mb < 10 ? `${mb.toFixed(1)} MB` : `${Math.round(mb)} MB`;
}

const IMAGE_TYPES = new Set([
  'image/png',
  'image/jpeg',
  'image/gif',
  'image/webp',
  'image/bmp',
  'image/avif',
]);

/** Attachments of these types are shown as thumbnails. */
export function isImageMimeType(mimeType: string | null | undefined): boolean {
  return typeof mimeType === 'string' && IMAGE_TYPES.has(mimeType.toLowerCase());
}

/** Avatar initials: "?" for no name, two letters of a single word, else first and last initials. */
export function initialsOf(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  if (words.length === 1) return Array.from(words[0]!).slice(0, 2).join('').toUpperCase();
  const first = Array.from(words[0]!)[0] ?? '';
  const last = Array.from(words[words.length - 1]!)[0] ?? '';
  return (first + last).toUpperCase();
}

/** Shortens to at most `limit` characters, preferring a word boundary, ending in "…". */
export function shortenText(input: string, limit: number): string {
  if (input.length <= limit) return input;
  if (limit <= 0) return '';
  let cut = input.slice(0, limit - 1);
  const lastSpace = cut.lastIndexOf(' ');
  if (lastSpace > limit / 2) cut = cut.slice(0, lastSpace);
  return cut.trimEnd() + ELLIPSIS;
}

export interface IdeaDraft {
  title: string;
  description: string | null;
}

const IDEA_TITLE_LIMIT = 500;
const IDEA_SINGLE_LINE_LIMIT = 120;

/** Splits captured free text into an idea's title and description. */
export function ideaDraftFromText(input: string): IdeaDraft {
  const whole = input.trim();
  if (whole === '') return { title: '', description: null };
  const newline = whole.indexOf('\n');
  if (newline >= 0) {
    const first = whole.slice(0, newline).trim();
    const rest = whole.slice(newline + 1).trim();
    if (first === '') return ideaDraftFromText(rest);
    const description = first.length > IDEA_TITLE_LIMIT ? whole : rest;
    return { title: shortenText(first, IDEA_TITLE_LIMIT), description: description || null };
  }
  if (whole.length <= IDEA_SINGLE_LINE_LIMIT) return { title: whole, description: null };
  return { title: shortenText(whole, IDEA_SINGLE_LINE_LIMIT), description: whole };
}
