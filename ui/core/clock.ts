// The one clock the interface reads. Pure functions take `now` or `today` as inputs; views and
// stores read them here, and tests set the clock instead of waiting for midnight.

import { todayKey } from './dateKeys';

let source: () => number = () => Date.now();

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
  source = fn ?? (() => Date.now());
}
