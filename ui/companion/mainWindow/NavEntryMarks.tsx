import type { NavEntry } from '../../core/mainWindow/navigation';

/** What follows a navigation entry's label: its attention dot and its count, each after a space. */
export function NavEntryMarks({
  entry,
  countClass,
}: {
  entry: NavEntry<unknown>;
  countClass: string;
}) {
  return (
    <>
      {entry.mark ? ' ' : null}
      {entry.mark ? (
        <span className="attention-dot" role="img" aria-label={entry.mark} title={entry.mark} />
      ) : null}
      {entry.count !== null ? ' ' : null}
      {entry.count !== null ? <span className={countClass}>{entry.count}</span> : null}
    </>
  );
}
