// The beat of the day-dependent checks (daily reminder, agent alerts): a number that changes
// every minute and whenever the page's visibility changes. Checks list it among their effect's
// inputs, so they run on that beat as well as when their data changes.

import { useEffect, useState } from 'react';

export const DAY_CHECK_MS = 60_000;

export function useDayCheck(): number {
  const [beat, setBeat] = useState(0);
  useEffect(() => {
    const tick = () => setBeat((n) => n + 1);
    const timer = setInterval(tick, DAY_CHECK_MS);
    document.addEventListener('visibilitychange', tick);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', tick);
    };
  }, []);
  return beat;
}
