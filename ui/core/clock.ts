// The one clock the interface reads. Pure functions take `now` or `today` as inputs; views and
// stores read them here, and tests set the clock instead of waiting for midnight.

import { todayKey } from './dateKeys';

const systemClock = () => Date.now();

/**
 * A page driven by WebDriver (test builds only) runs shifted by the offset stored under this
 * key, so end-to-end tests set the hour and weekday, also across a restart of the app.
 */
export const TEST_CLOCK_OFFSET_KEY = 'brevora.testClockOffset';

function automatedClock(): (() => number) | null {
  try {
    if (typeof window === 'undefined' || window.__BREVORA_IPC__ === undefined) return null;
    if (navigator.webdriver !== true) return null;
    const storage = window.localStorage;
    return () => Date.now() + (Number(storage.getItem(TEST_CLOCK_OFFSET_KEY)) || 0);
  } catch {
    return null;
  }
}

let source: () => number = automatedClock() ?? systemClock;

/** Milliseconds since the epoch. */
export function now(): number {
  return source();
}

/** Today's local date key. */
export function today(): string {
  return todayKey(source());
}

/** Replaces the clock (tests, test builds); `null` restores the system clock. */
export function setClock(fn: (() => number) | null): void {
  source = fn ?? systemClock;
}
