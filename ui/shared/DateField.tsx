// A date field that saves a choice from the picker (or its clear button) at once, and a typed
// date only when the field is left, or Enter pressed, with a whole date in it: typing a date
// segment by segment passes through cleared and half-made dates that must never be saved.
// While nobody is typing in it, it shows the saved date and follows it through every refetch.

import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type InputHTMLAttributes,
  type KeyboardEvent,
} from 'react';
import { dateToSave } from '../core/dateField';

type InputProps = Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'type' | 'value' | 'defaultValue' | 'onChange' | 'onBlur' | 'onKeyDown' | 'onClick'
>;

export interface DateFieldProps extends InputProps {
  /** The saved date: a date key, a timestamp starting with one, or none. */
  value: string | null | undefined;
  /**
   * Saves a date, or null to clear it. May answer whether the save went through: on false the
   * field shows the saved date again instead of the one chosen.
   */
  onSave(date: string | null): unknown;
  /** A click opens the system's date picker (the field takes focus when it cannot be shown). */
  pickerOnClick?: boolean;
}

/**
 * Keys that type nothing. Tab is among them: in WebKit it moves between the month, day and
 * year inside the field (no blur), so only the blur says the field was left.
 */
const NOT_TYPING = new Set(['Tab', 'Shift', 'Control', 'Alt', 'Meta', 'Escape', 'Enter']);

export function DateField({ value, onSave, pickerOnClick = false, ...input }: DateFieldProps) {
  const saved = value ? value.slice(0, 10) : '';
  // A date just saved, shown until the saved date changes (the answer or a refetch).
  const [pending, setPending] = useState<{ text: string; over: string } | null>(null);
  // The user is typing: what they typed lives in the field alone until it is left.
  const typing = useRef(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => setPending(null), [saved]);

  const shown = pending && pending.over === saved ? pending.text : saved;

  // The field is not controlled through its value: while the user types, only the field holds
  // the date, so no redraw or refetch can rewrite it under them. The shown date is written only
  // while nobody types.
  useLayoutEffect(() => {
    const el = field.current;
    if (el && !typing.current && el.value !== shown) el.value = shown;
  });

  const settle = (el: HTMLInputElement) => {
    typing.current = false;
    const date = dateToSave(el.value, value, el.validity.badInput);
    if (date === undefined) {
      el.value = shown;
      return;
    }
    const mine = { text: date ?? '', over: saved };
    setPending(mine);
    void Promise.resolve(onSave(date)).then(
      (ok) => {
        if (ok === false) setPending((p) => (p === mine ? null : p));
      },
      () => setPending((p) => (p === mine ? null : p)),
    );
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (input.readOnly) return;
    if (event.key === 'Enter') {
      if (typing.current) settle(event.currentTarget);
    } else if (event.key === 'Escape') {
      if (!typing.current) return;
      // Back to the saved date; the key still closes whatever holds the field.
      typing.current = false;
      event.currentTarget.value = shown;
    } else if (!NOT_TYPING.has(event.key)) {
      typing.current = true;
    }
  };

  const onClick = (event: React.MouseEvent<HTMLInputElement>) => {
    if (input.readOnly) return;
    // What follows a click is a choice in the picker, saved at once.
    typing.current = false;
    if (!pickerOnClick) return;
    const el = event.currentTarget;
    try {
      el.showPicker();
    } catch {
      el.focus();
    }
  };

  return (
    <input
      {...input}
      ref={field}
      type="date"
      onKeyDown={onKeyDown}
      onClick={onClick}
      onChange={(event) => {
        if (input.readOnly) return;
        if (!typing.current) settle(event.target);
      }}
      onBlur={(event) => {
        if (typing.current) settle(event.target);
      }}
    />
  );
}
