// A popup panel opened by a button: it closes on a press outside, on Escape (focus back to the
// button) and after an item runs. Arrow keys move between its controls; Tab leaves it closed.

import {
  useCallback,
  useEffect,
  useId,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import './menu.css';

export interface MenuProps {
  /** Accessible name of the button. */
  label: string;
  /** Tooltip of the button; the label when not given. */
  title?: string;
  /** What the button shows. */
  button: ReactNode;
  buttonClassName?: string;
  /** The panel's accessible name; the button's label when not given. */
  panelLabel?: string;
  align?: 'left' | 'right';
  className?: string;
  /** Renders the panel's content; `close` closes it. */
  children(close: () => void): ReactNode;
  /** Told whenever the panel opens or closes. */
  onOpenChange?(open: boolean): void;
  /** Decides on opening, from the button's box, which way the panel opens (else `align`). */
  place?(button: DOMRect): MenuPlace;
  /**
   * Floats the panel over the whole window (outside any clipping scroller) at the box this gives
   * for the button's box; it follows scrolling and resizing.
   */
  float?(button: DOMRect): { left: number; top: number; width: number };
}

export interface MenuPlace {
  align: 'left' | 'right';
  upward: boolean;
}

const ITEMS = 'button:not([disabled]), input:not([disabled])';

export function Menu({
  label,
  title,
  button,
  buttonClassName,
  panelLabel,
  align = 'right',
  className,
  children,
  onOpenChange,
  place,
  float,
}: MenuProps) {
  const [open, setOpenState] = useState(false);
  const [placed, setPlaced] = useState<MenuPlace>({ align, upward: false });
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const id = useId();
  const [floatBox, setFloatBox] = useState<CSSProperties | null>(null);
  const floatRef = useRef(float);
  floatRef.current = float;
  const floating = float !== undefined;

  const setOpen = useCallback(
    (next: boolean) => {
      setOpenState(next);
      onOpenChange?.(next);
    },
    [onOpenChange],
  );
  const close = useCallback(() => setOpen(false), [setOpen]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (root.current?.contains(target) || panel.current?.contains(target)) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    panel.current?.querySelector<HTMLElement>(ITEMS)?.focus();
    return () => document.removeEventListener('mousedown', onPress);
  }, [open, setOpen]);

  useEffect(() => {
    if (!open || !floating) return;
    const follow = () => {
      const box = trigger.current?.getBoundingClientRect();
      if (box && floatRef.current) setFloatBox({ position: 'fixed', ...floatRef.current(box) });
    };
    window.addEventListener('scroll', follow, true);
    window.addEventListener('resize', follow);
    return () => {
      window.removeEventListener('scroll', follow, true);
      window.removeEventListener('resize', follow);
    };
  }, [open, floating]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (!panel.current) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
      trigger.current?.focus();
      return;
    }
    // Inside a date field, Tab and the arrows move between its month, day and year.
    const inDate =
      (event.target as HTMLElement).tagName === 'INPUT' &&
      (event.target as HTMLInputElement).type === 'date';
    if (event.key === 'Tab') {
      if (!inDate) setOpen(false);
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    if (inDate) return;
    const items = [...panel.current.querySelectorAll<HTMLElement>(ITEMS)];
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = at < 0 ? 0 : (at + step + items.length) % items.length;
    items[next]!.focus();
  };

  const panelNode = (
    <div
      ref={panel}
      id={id}
      role="group"
      aria-label={panelLabel ?? label}
      className={`menu-panel menu-panel-${place ? placed.align : align}${
        place && placed.upward ? ' menu-panel-up' : ''
      }${floating ? ` menu-panel-float${className ? ` ${className}` : ''}` : ''}`}
      style={floating ? (floatBox ?? undefined) : undefined}
      onKeyDown={onKeyDown}
    >
      {children(close)}
    </div>
  );

  return (
    <div ref={root} className={`menu${className ? ` ${className}` : ''}`}>
      <button
        ref={trigger}
        type="button"
        className={buttonClassName}
        aria-label={label}
        title={title ?? label}
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        onClick={() => {
          if (!open && trigger.current) {
            const box = trigger.current.getBoundingClientRect();
            if (place) setPlaced(place(box));
            if (float) setFloatBox({ position: 'fixed', ...float(box) });
          }
          setOpen(!open);
        }}
      >
        {button}
      </button>
      {open ? (floating ? createPortal(panelNode, document.body) : panelNode) : null}
    </div>
  );
}

export function MenuHeading({ children }: { children: ReactNode }) {
  return <div className="menu-heading">{children}</div>;
}

export function MenuSeparator() {
  return <hr className="menu-separator" />;
}

export function MenuItem({
  children,
  onSelect,
  danger,
  pressed,
  className,
}: {
  children: ReactNode;
  onSelect(): void;
  danger?: boolean;
  pressed?: boolean;
  className?: string;
}) {
  return (
    <button
      type="button"
      className={`menu-item${danger ? ' menu-item-danger' : ''}${className ? ` ${className}` : ''}`}
      aria-pressed={pressed}
      onClick={onSelect}
    >
      {children}
    </button>
  );
}
