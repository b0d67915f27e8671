import { useEffect, useRef, useState } from 'react';
import { draggedWidth, type DragTarget } from '../../core/mainWindow';

const KEY_STEP_PX = 16;

/**
 * A 6 px drag handle: the width follows the pointer (clamped) and is stored on release. Arrow
 * keys move it by 16 px for keyboard users. Listeners of a drag in progress go with the handle.
 */
export function ResizeHandle({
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
  // redrawn on every move.
  useEffect(() => {
    const name = target === 'sidebar' ? '--mw-sidebar-live' : '--mw-detail-live';
    const root = document.documentElement;
    if (live === null) root.style.removeProperty(name);
    else root.style.setProperty(name, `${live}px`);
  }, [live, target]);

  const onMouseDown = (event: React.MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = width;
    let current = startWidth;
    const onMove = (e: MouseEvent) => {
      current = draggedWidth(target, startWidth, startX, e.clientX);
      setLive(current);
    };
    const onUp = () => {
      end();
      onStore(current);
    };
    const end = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      stop.current = null;
      setLive(null);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    stop.current = end;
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
      onMouseDown={onMouseDown}
      onKeyDown={onKeyDown}
    />
  );
}
