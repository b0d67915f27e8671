// Today's local date key as a clock: re-read on the shared minute beat and whenever the page's
// visibility changes; it changes only when the key does, so lists regroup at midnight without a
// refetch.

import { useEffect, useState } from 'react';
import { today as clockToday } from '../core/clock';
import { MINUTE_BEAT_MS, onMinuteBeat } from './minuteBeat';

export const DAY_CLOCK_PERIOD_MS = MINUTE_BEAT_MS;

export function useDayClock(read: () => string = clockToday): string {
  const [key, setKey] = useState(read);
  useEffect(() => {
    const check = () =>
      setKey((prev) => {
        const next = read();
        return next === prev ? prev : next;
      });
    const stop = onMinuteBeat(check);
    document.addEventListener('visibilitychange', check);
    return () => {
      stop();
      document.removeEventListener('visibilitychange', check);
    };
  }, [read]);
  return key;
}
