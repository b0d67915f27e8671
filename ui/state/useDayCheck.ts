// The beat of the day-dependent checks (daily reminder, agent alerts): a number that changes
// on the shared minute beat and whenever the page's visibility changes. Checks list it among their effect's
// inputs, so they run on that beat as well as when their data changes.

import { useEffect, useState } from 'react';
import { MINUTE_BEAT_MS, onMinuteBeat } from './minuteBeat';

export const DAY_CHECK_MS = MINUTE_BEAT_MS;

export function useDayCheck(): number {
  const [beat, setBeat] = useState(0);
  useEffect(() => {
    const tick = () => setBeat((n) => n + 1);
    const stop = onMinuteBeat(tick);
    document.addEventListener('visibilitychange', tick);
    return () => {
      stop();
      document.removeEventListener('visibilitychange', tick);
    };
  }, []);
  return beat;
}
