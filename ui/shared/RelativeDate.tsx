// "5m ago"-style labels that stay current: re-read once a minute from the one clock.

import { useEffect, useState } from 'react';
import { now as clockNow } from '../core/clock';
import { formatRelativeTime } from '../core/format';

export function RelativeDate({ at, className }: { at: string | null; className?: string }) {
  const [now, setNow] = useState(clockNow);
  useEffect(() => {
    const timer = setInterval(() => setNow(clockNow()), 60_000);
    return () => clearInterval(timer);
  }, []);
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
