import { memo, useEffect, useRef, useState } from 'react';
import { draggedWidth, type DragTarget } from '../../core/mainWindow/drag';

const KEY_STEP_PX = 16;

const liveProperty = (target: DragTarget) =>
  target === 'sidebar' ? '--mw-sidebar-live' : '--mw-detail-live';

/**
 * A 6 px drag handle: the width follows the pointer (clamped) and is stored on release. Arrow
 * keys move it by 16 px for keyboard users.
 *
 * A drag can be cut short without a release reaching the page: the window loses the focus or
 * goes away, the pointer is cancelled or its capture lost. Each of those ends the drag keeping
 * the width reached; the handle going away ends it without storing. Every end takes the live
 * width off the document, so the frame falls back to the stored one.
 */
export const ResizeHandle = memo(function ResizeHandle({
  label,
  target,
  width,
  onStore,
}: {
  label: string;
  target: DragTarget;
  width: number;
  onStore(width: number): void;
}) {
  const [live, setLive] = useState<number | null>(null);
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);

  // The frame reads the live width through a CSS variable while dragging, so the list is not
  // redrawn on every move. It is set and removed here, not in an effect, so that an unmount
  // mid-drag removes it too.
  const showLive = (value: number | null) => {
    const root = document.documentElement;
    if (value === null) root.style.removeProperty(liveProperty(target));
    else root.style.setProperty(liveProperty(target), `${value}px`);
  };

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    // Moves and the release come here even outside the handle; losing it ends the drag.
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // No capture (an inactive pointer): the window listeners still follow the drag.
    }
  };

  const onMouseDown = (event: React.MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    stop.current?.();
    const handle = event.currentTarget;
    const startX = event.clientX;
    const startWidth = width;
    let current = startWidth;
    const onMove = (e: MouseEvent) => {
      current = draggedWidth(target, startWidth, startX, e.clientX);
      showLive(current);
      setLive(current);
    };
    const onHidden = () => {
      if (document.visibilityState === 'hidden') finish();
    };
    const detach = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', finish);
      window.removeEventListener('blur', finish);
      window.removeEventListener('pointercancel', finish);
      document.removeEventListener('visibilitychange', onHidden);
      handle.removeEventListener('lostpointercapture', finish);
      stop.current = null;
      showLive(null);
    };
    // Release, focus lost, pointer cancelled or capture lost, in whichever order they come:
    // the first one stores the width reached, the others find nothing to do.
    function finish() {
      detach();
      setLive(null);
      onStore(current);
    }
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', finish);
    window.addEventListener('blur', finish);
    window.addEventListener('pointercancel', finish);
    document.addEventListener('visibilitychange', onHidden);
    handle.addEventListener('lostpointercapture', finish);
    stop.current = detach;
    showLive(startWidth);
    setLive(startWidth);
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const dx = event.key === 'ArrowRight' ? KEY_STEP_PX : -KEY_STEP_PX;
    onStore(draggedWidth(target, width, 0, dx));
  };

  return (
    <div
      className={`mw-handle${live !== null ? ' mw-handle-active' : ''}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={live ?? width}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onMouseDown={onMouseDown}
      onKeyDown={onKeyDown}
    />
  );
});
