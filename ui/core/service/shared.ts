// What every resource's operations share: query strings, picking fields and reading lists
// out of the service's answers.

import { isRecord } from '../json';

/** "name=value&…" with every value percent-encoded; empty when nothing is given. */
export function buildQuery(pairs: readonly (readonly [string, unknown])[]): string {
  const parts = pairs
    .filter(([, value]) => value !== undefined && value !== null)
    .map(([name, value]) => `${name}=${encodeURIComponent(String(value))}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

/** Copies the listed keys that are not undefined, in the listed order. */
export function pick<T extends object>(
  source: T,
  keys: readonly (keyof T)[],
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of keys) if (source[key] !== undefined) out[key as string] = source[key];
  return out;
}

/** Copies the listed keys whose value is non-empty text (or any other non-null value). */
export function pickNonEmpty<T extends object>(
  source: T,
  keys: readonly (keyof T)[],
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of keys) {
    const value = source[key];
    if (value !== undefined && value !== null && value !== '') out[key as string] = value;
  }
  return out;
}

/** The response as a list: an array, or an object's array under `field`; else empty. */
export function listFrom(response: unknown, field?: string): unknown[] {
  if (Array.isArray(response)) return response;
  if (field && isRecord(response) && Array.isArray(response[field])) {
    return response[field] as unknown[];
  }
  return [];
}

/**
 * For a polled GET read with `reuse`: an answer that came back unchanged (the same value) gives
 * what was built from it before, so nothing downstream compares or draws it again.
 */
export function builtOnce<T>(build: (answer: unknown) => T): (answer: unknown) => T {
  const built = new WeakMap<object, T>();
  return (answer) => {
    if (typeof answer !== 'object' || answer === null) return build(answer);
    let value = built.get(answer);
    if (value === undefined) {
      value = build(answer);
      built.set(answer, value);
    }
    return value;
  };
}
