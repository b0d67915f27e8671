// Text a user edits in place over a value that refetches (a task's or an issue's title and
// description). Copying the value once when the view opens would let leaving the field save
// that old copy over a teammate's newer edit; instead the text follows each refetched value
// while the user has not changed it, and keeps the user's own text while they have.

import { useCallback, useState } from 'react';
import { followRefetch } from '../core/issues';

export interface FollowedText {
  text: string;
  setText(text: string): void;
  /**
   * The service took `saved`: it becomes the value the next refetch is compared with, so a
   * newer value follows again. Call it only once the save went through; after a refusal the
   * user's text stays theirs through refetches.
   */
  settle(saved: string): void;
}

interface State {
  text: string;
  /** The value the text was taken from (or last saved as). */
  base: string;
  /** The last value seen, so each refetch is applied once. */
  seen: string;
}

export function useFollowedText(value: string): FollowedText {
  const [state, setState] = useState<State>({ text: value, base: value, seen: value });
  let current = state;
  if (value !== state.seen) {
    // Adjusted while rendering, so no frame shows the old text beside the new value.
    current = { text: followRefetch(state.text, state.base, value), base: value, seen: value };
    setState(current);
  }
  const setText = useCallback((text: string) => setState((s) => ({ ...s, text })), []);
  const settle = useCallback((saved: string) => setState((s) => ({ ...s, base: saved })), []);
  return { text: current.text, setText, settle };
}
