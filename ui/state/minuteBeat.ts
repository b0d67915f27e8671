// One timer for everything in the page that looks at the clock once a minute (today's date key,
// the day-dependent checks, "5m ago" labels): the page then wakes once a minute for all of them,
// not once for each hook or label, each on its own phase.

export const MINUTE_BEAT_MS = 60_000;

const listeners = new Set<() => void>();
let timer: ReturnType<typeof setInterval> | undefined;

/** Calls `listener` on the shared minute beat until the returned function is called. */
export function onMinuteBeat(listener: () => void): () => void {
  listeners.add(listener);
  timer ??= setInterval(() => {
    for (const l of [...listeners]) l();
  }, MINUTE_BEAT_MS);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}
