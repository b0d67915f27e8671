// A modal dialog over a dim backdrop: focus moves in when it opens and back to where it was when
// it closes; Tab and Shift+Tab cycle inside it; Escape and a press on the backdrop close it.

import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import './dialog.css';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !el.hasAttribute('disabled') && el.getAttribute('aria-hidden') !== 'true',
  );
}

export interface DialogProps {
  /** The accessible name. */
  label: string;
  onClose(): void;
  children: ReactNode;
  /** Receives focus when the dialog opens; else the first focusable element. */
  initialFocus?: RefObject<HTMLElement | null>;
  className?: string;
  /** `alertdialog` for confirmations. */
  role?: 'dialog' | 'alertdialog';
  /** Extra class of the backdrop (placement, blur). */
  backdropClassName?: string;
}

export function Dialog({
  label,
  onClose,
  children,
  initialFocus,
  className,
  role = 'dialog',
  backdropClassName,
}: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const target = initialFocus?.current ?? (panel.current ? focusables(panel.current)[0] : null);
    (target ?? panel.current)?.focus();
    return () => {
      // Focus goes back only to an element still in the page.
      if (previous && previous.isConnected && typeof previous.focus === 'function') {
        previous.focus();
      }
    };
  }, [initialFocus]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeRef.current();
      return;
    }
    if (event.key !== 'Tab' || !panel.current) return;
    const items = focusables(panel.current);
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0]!;
    const last = items[items.length - 1]!;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !panel.current.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !panel.current.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div
      className={`dialog-backdrop${backdropClassName ? ` ${backdropClassName}` : ''}`}
      onMouseDown={(event) => {
        if (event.target !== event.currentTarget) return;
        // Keep the press from moving focus to the page, so it can go back where it was.
        event.preventDefault();
        closeRef.current();
      }}
    >
      <div
        ref={panel}
        className={`dialog-panel${className ? ` ${className}` : ''}`}
        role={role}
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}

export interface ConfirmRequest {
  message: string;
  /** Default "Confirm". */
  confirmLabel?: string;
  /** Default `primary`. */
  variant?: 'primary' | 'danger';
  onConfirm(): void;
}

/** A confirmation named by its message, with "Cancel" (focused first) and the confirm button. */
export function ConfirmDialog({ request, onClose }: { request: ConfirmRequest; onClose(): void }) {
  const cancel = useRef<HTMLButtonElement>(null);
  const danger = request.variant === 'danger';
  return (
    <Dialog label={request.message} onClose={onClose} initialFocus={cancel} role="alertdialog">
      <p className="dialog-message">{request.message}</p>
      <div className="dialog-actions">
        <button ref={cancel} type="button" className="button-secondary" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className={danger ? 'button-danger' : 'button-primary'}
          onClick={() => {
            onClose();
            request.onConfirm();
          }}
        >
          {request.confirmLabel ?? 'Confirm'}
        </button>
      </div>
    </Dialog>
  );
}
