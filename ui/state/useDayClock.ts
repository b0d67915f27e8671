// Today's local date key as a clock: re-read every minute and whenever the page's visibility
// changes; it changes only when the key does, so lists regroup at midnight without a refetch.

import { useEffect, useState } from 'react';
import { today as clockToday } from '../core/clock';

export const DAY_CLOCK_PERIOD_MS = 60_000;

export function useDayClock(read: () => string = clockToday): string {
  const [key, setKey] = useState(read);
  useEffect(() => {
    const check = () =>
      setKey((prev) => {
        const next = read();
        return next === prev ? prev : next;
      });
    const timer = setInterval(check, DAY_CLOCK_PERIOD_MS);
    document.addEventListener('visibilitychange', check);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', check);
    };
  }, [read]);
  return key;
}
