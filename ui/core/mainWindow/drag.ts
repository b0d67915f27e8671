// The widths the resize handles give during a drag, clamped to the stored ranges.

import { DETAIL_WIDTH, SIDEBAR_WIDTH } from '../settings';

export type DragTarget = 'sidebar' | 'detail';

/** A width during a drag: the sidebar grows to the right, the pane to the left; clamped. */
export function draggedWidth(
  target: DragTarget,
  startWidth: number,
  startX: number,
  x: number,
): number {
  const range = target === 'sidebar' ? SIDEBAR_WIDTH : DETAIL_WIDTH;
  const raw = target === 'sidebar' ? startWidth + (x - startX) : startWidth - (x - startX);
  return Math.min(range.max, Math.max(range.min, Math.round(raw)));
}
