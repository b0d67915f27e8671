// Rules of the comment composer: the order of the thread, finding an @-mention in progress,
// ranking the members it suggests, inserting one, and the AI draft's notes.

import type { Person } from './records';

/** The service lists oldest first; the thread shows the newest first. */
export function threadOrder<T>(comments: readonly T[]): T[] {
  return [...comments].reverse();
}

export interface MentionInProgress {
  /** The text between the "@" and the caret. */
  query: string;
  /** Index of the "@". */
  at: number;
}

const LOOKBACK = 40;
const MAX_QUERY_WORDS = 4;
const WORD_CHAR = /[A-Za-z0-9_]/;

/** The mention the caret is in, or null. */
export function findMention(text: string, caret: number): MentionInProgress | null {
  if (caret <= 0) return null;
  const stop = Math.max(0, caret - LOOKBACK);
  for (let i = caret - 1; i >= stop; i--) {
    const ch = text[i];
    if (ch === '\n' || ch === '\r') return null;
    if (ch !== '@') continue;
    // "name@example.com" is an address, not a mention.
    if (i > 0 && WORD_CHAR.test(text[i - 1]!)) return null;
    const query = text.slice(i + 1, caret);
    const words = query.split(/\s+/).filter(Boolean);
    if (words.length > MAX_QUERY_WORDS) return null;
    return { query, at: i };
  }
  return null;
}

const MENTION_NAME = /^[A-Za-z][A-Za-z0-9.'-]*(?:\s+[A-Za-z0-9][A-Za-z0-9.'-]*){0,3}$/;

/** Whether the service can read this name as a mention (so its owner gets notified). */
export function isMentionableName(name: string): boolean {
  return MENTION_NAME.test(name.trim());
}

export const NO_ALERT_TOOLTIP =
  'Brevora cannot parse this name as a mention, so they will not be notified.';

export const MAX_SUGGESTIONS = 6;

/**
 * Members to suggest for a query: names starting with it first, then names containing it or
 * e-mails starting with it, each group by name; at most six. None when a name already equals
 * the query.
 */
export function suggestMembers(
  query: string,
  members: readonly Person[],
  compare: (a: string, b: string) => number = new Intl.Collator().compare,
): Person[] {
  const q = query.trim().toLowerCase();
  if (q !== '' && members.some((m) => m.name.toLowerCase() === q)) return [];
  const ranked: { person: Person; rank: number }[] = [];
  for (const person of members) {
    if (person.name === '') continue;
    const name = person.name.toLowerCase();
    let rank: number;
    if (q === '') rank = 1;
    else if (name.startsWith(q)) rank = 0;
    else if (name.includes(q) || person.email.toLowerCase().startsWith(q)) rank = 1;
    else continue;
    ranked.push({ person, rank });
  }
  ranked.sort((a, b) => a.rank - b.rank || compare(a.person.name, b.person.name));
  return ranked.slice(0, MAX_SUGGESTIONS).map((r) => r.person);
}

/** Replaces "@query" with "@Name " and puts the caret after the space. */
export function insertMention(
  text: string,
  mention: MentionInProgress,
  caret: number,
  name: string,
): { text: string; caret: number } {
  const inserted = `@${name} `;
  const next = text.slice(0, mention.at) + inserted + text.slice(caret);
  return { text: next, caret: mention.at + inserted.length };
}

/** Moves the highlighted suggestion, wrapping at both ends. */
export function moveHighlight(index: number, delta: 1 | -1, count: number): number {
  if (count <= 0) return 0;
  return (((index + delta) % count) + count) % count;
}

/** The note about the daily AI-draft allowance, shown only when five or fewer remain. */
export function draftLimitNote(remainingToday: number | null | undefined): string | null {
  if (typeof remainingToday !== 'number' || !Number.isFinite(remainingToday)) return null;
  if (remainingToday > 5) return null;
  if (remainingToday <= 0) return 'That was your last AI draft for today.';
  return `${remainingToday} AI draft${remainingToday === 1 ? '' : 's'} left today.`;
}

/** The composer's text after a draft arrives: appended after a blank line, or the draft alone. */
export function withDraft(text: string, draft: string): string {
  if (text.trim() === '') return draft;
  return `${text.trimEnd()}\n\n${draft}`;
}

export function composerHint(hasMembers: boolean): string {
  return hasMembers ? '@ to mention · ⌘/Ctrl + Enter to send' : '⌘/Ctrl + Enter to send';
}

export const DRAFT_TOOLTIP =
  'Draft a reply with AI, then edit it before sending. Limited per day and per task; you will be told the limit and when it resets.';
