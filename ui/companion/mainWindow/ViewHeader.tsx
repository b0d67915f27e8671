import type { ReactNode } from 'react';

/** The header row of a tab's view (wide windows): title, count text, mark or actions. */
export function ViewHeader({
  title,
  count,
  mark,
  children,
}: {
  title: string;
  count?: string;
  /** Stands right after the count (the agents' "needs you" mark). */
  mark?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="view-header">
      <h1 className="view-title">{title}</h1>
      {count ? <span className="view-count">{count}</span> : null}
      {mark ?? null}
      {children ? <div className="view-header-actions">{children}</div> : null}
    </div>
  );
}
