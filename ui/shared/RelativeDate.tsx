// "5m ago"-style labels that stay current: re-read from the one clock on the page's shared minute
// beat, so a list of them wakes the page once a minute, not once per label.

import { useEffect, useState } from 'react';
import { now as clockNow } from '../core/clock';
import { formatRelativeTime } from '../core/format';
import { onMinuteBeat } from '../state/minuteBeat';

export function RelativeDate({ at, className }: { at: string | null; className?: string }) {
  const [now, setNow] = useState(clockNow);
  useEffect(() => onMinuteBeat(() => setNow(clockNow())), []);
  if (!at) return null;
  const parsed = Date.parse(at);
  return (
    <time
      className={className}
      dateTime={at}
      title={Number.isNaN(parsed) ? undefined : new Date(parsed).toLocaleString()}
    >
      {formatRelativeTime(at, now)}
    </time>
  );
}
