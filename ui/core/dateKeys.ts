// Local date keys: a calendar day as YYYY-MM-DD in the computer's own time zone.
// Keys compare as text; adding days is calendar arithmetic on the key itself.

const KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

const pad2 = (n: number) => String(n).padStart(2, '0');
const pad4 = (n: number) => String(n).padStart(4, '0');

/** The local calendar day of an instant. */
export function toDateKey(date: Date): string {
  return `${pad4(date.getFullYear())}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** Today's key for a clock reading in milliseconds (or a Date). */
export function todayKey(now: number | Date): string {
  return toDateKey(typeof now === 'number' ? new Date(now) : now);
}

function parts(key: string): [number, number, number] | null {
  const m = KEY.exec(key);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return null;
  return [y, mo, d];
}

/** True for a well-formed key naming a real calendar day. */
export function isDateKey(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const p = parts(value);
  if (!p) return false;
  const [y, mo, d] = p;
  const utc = new Date(Date.UTC(y, mo - 1, d));
  return utc.getUTCMonth() === mo - 1 && utc.getUTCDate() === d;
}

/**
 * The key `days` calendar days after `key` (negative goes back). Done in UTC so no daylight
 * saving change can shift it. A malformed key is returned unchanged.
 */
export function addDays(key: string, days: number): string {
  const p = parts(key.slice(0, 10));
  if (!p) return key;
  const [y, mo, d] = p;
  const t = new Date(0);
  t.setUTCFullYear(y, mo - 1, d + Math.trunc(days));
  return `${pad4(t.getUTCFullYear())}-${pad2(t.getUTCMonth() + 1)}-${pad2(t.getUTCDate())}`;
}

/** Whole calendar days from `from` to `to` (positive when `to` is later). */
export function daysBetween(from: string, to: string): number {
  const a = parts(from.slice(0, 10));
  const b = parts(to.slice(0, 10));
  if (!a || !b) return NaN;
  return Math.round((Date.UTC(b[0], b[1] - 1, b[2]) - Date.UTC(a[0], a[1] - 1, a[2])) / 86_400_000);
}

/** The local midnight that starts the key's day, as a Date. */
export function dateFromKey(key: string): Date | null {
  const p = parts(key.slice(0, 10));
  if (!p) return null;
  const date = new Date(p[0], p[1] - 1, p[2]);
  if (p[0] < 100) date.setFullYear(p[0]);
  return date;
}

/** Monday (ISO week start) of the key's week. */
export function mondayOf(key: string): string {
  const p = parts(key.slice(0, 10));
  if (!p) return key;
  const weekday = new Date(Date.UTC(p[0], p[1] - 1, p[2])).getUTCDay(); // 0 = Sunday
  return addDays(key.slice(0, 10), -((weekday + 6) % 7));
}

/** The short month and day in the user's locale ("Jan 5"), read from the key with no zone shift. */
export function formatShortDate(key: string, locale?: string | string[]): string {
  const p = parts(key.slice(0, 10));
  if (!p) return '';
  const asUtc = new Date(Date.UTC(p[0], p[1] - 1, p[2]));
  return new Intl.DateTimeFormat(locale, {
    month: 'short',
    day: 'numeric',
    timeZone: 'UTC',
  }).format(asUtc);
}
