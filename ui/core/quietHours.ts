// The quiet-hours test that keeps agent alerts and new-item notifications silent at night.

/** Whole hours: the start hour is inside the period, the end hour is not; start = end never. */
export function isQuietHour(hour: number, start: number, end: number): boolean {
  if (start === end) return false;
  if (start < end) return hour >= start && hour < end;
  return hour >= start || hour < end;
}

/** The local hour (0 to 23) of a clock reading. */
export function hourOf(now: number): number {
  return new Date(now).getHours();
}
