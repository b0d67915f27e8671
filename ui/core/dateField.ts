// When a date field saves. Typed segment by segment, a date passes through cleared and
// half-typed values (a year of 2, then 20, then 202), so typing saves only once the field is
// left with a whole date; a choice in the picker (or its clear button) saves at once.

import { isDateKey } from './dateKeys';

/** A real calendar day whose year has all four digits typed. */
export function isCompleteDate(text: string): boolean {
  return isDateKey(text) && Number(text.slice(0, 4)) >= 1000;
}

/**
 * What a date field saves when a value is settled (picked, or the field left): the new date
 * key, null to clear the date, or undefined for nothing. `saved` is the date held now (a key or
 * a longer timestamp); `partial` says the field still holds part of a date (the browser's
 * "bad input"), which reads as empty but is not a clearing.
 */
export function dateToSave(
  text: string,
  saved: string | null | undefined,
  partial = false,
): string | null | undefined {
  const current = saved ? saved.slice(0, 10) : '';
  if (text === '') return partial || current === '' ? undefined : null;
  if (!isCompleteDate(text) || text === current) return undefined;
  return text;
}
