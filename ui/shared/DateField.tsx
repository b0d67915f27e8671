// A date field that saves a choice from the picker (or its clear button) at once, and a typed
// date only when the field is left, or Enter pressed, with a whole date in it: typing a date
// segment by segment passes through cleared and half-made dates that must never be saved.
// While nobody is typing in it, it shows the saved date and follows it through every refetch.

import { useEffect, useRef, useState, type InputHTMLAttributes, type KeyboardEvent } from 'react';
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

/** Keys that move around or leave the field without typing into it. */
const NOT_TYPING = new Set(['Tab', 'Shift', 'Control', 'Alt', 'Meta', 'Escape', 'Enter']);

export function DateField({ value, onSave, pickerOnClick = false, ...input }: DateFieldProps) {
  const saved = value ? value.slice(0, 10) : '';
  // What the user is typing, held until the field is left; null while nobody types.
  const [draft, setDraft] = useState<string | null>(null);
  // A date just saved, shown until the saved date changes (the answer or a refetch).
  const [pending, setPending] = useState<{ text: string; over: string } | null>(null);
  const typing = useRef(false);

  useEffect(() => setPending(null), [saved]);

  const shown = draft ?? (pending && pending.over === saved ? pending.text : saved);

  const settle = (field: HTMLInputElement) => {
    typing.current = false;
    setDraft(null);
    const date = dateToSave(field.value, value, field.validity.badInput);
    if (date === undefined) return;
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
    if (event.key === 'Enter' || event.key === 'Tab') {
      // Leaving by key settles before whatever holds the field reacts (a menu closes on Tab).
      if (typing.current) settle(event.currentTarget);
    } else if (event.key === 'Escape') {
      if (!typing.current) return;
      // Back to the saved date; the key still closes whatever holds the field.
      typing.current = false;
      setDraft(null);
    } else if (!NOT_TYPING.has(event.key)) {
      typing.current = true;
    }
  };

  const onClick = (event: React.MouseEvent<HTMLInputElement>) => {
    if (input.readOnly) return;
    // What follows a click is a choice in the picker, saved at once.
    typing.current = false;
    if (!pickerOnClick) return;
    const field = event.currentTarget;
    try {
      field.showPicker();
    } catch {
      field.focus();
    }
  };

  return (
    <input
      {...input}
      type="date"
      value={shown}
      onKeyDown={onKeyDown}
      onClick={onClick}
      onChange={(event) => {
        if (input.readOnly) return;
        if (typing.current) setDraft(event.target.value);
        else settle(event.target);
      }}
      onBlur={(event) => {
        if (typing.current) settle(event.target);
      }}
    />
  );
}
