import { ApiError, isDateKey } from './util.js';

/** Reads a JSON request body field by field, refusing wrong types with a 400 naming the field. */
export class Body {
  private constructor(private readonly b: Record<string, unknown>) {}

  static of(body: unknown): Body {
    if (body === undefined || body === null) return new Body({});
    if (typeof body !== 'object' || Array.isArray(body)) {
      throw new ApiError(400, 'The request body must be a JSON object.');
    }
    return new Body(body as Record<string, unknown>);
  }

  has(key: string): boolean {
    return Object.prototype.hasOwnProperty.call(this.b, key) && this.b[key] !== undefined;
  }

  raw(key: string): unknown {
    return this.b[key];
  }

  /** A required text, trimmed, non-empty. */
  text(key: string, max: number): string {
    const v = this.b[key];
    if (typeof v !== 'string' || v.trim() === '') throw new ApiError(400, `${key} is required.`);
    if (v.trim().length > max) throw new ApiError(400, `${key} must be at most ${max} characters.`);
    return v.trim();
  }

  /** An optional text; null and absent both give null. Empty text gives null when `emptyIsNull`. */
  optText(key: string, max: number, emptyIsNull = true): string | null {
    const v = this.b[key];
    if (v === undefined || v === null) return null;
    if (typeof v !== 'string') throw new ApiError(400, `${key} must be text.`);
    if (v.length > max) throw new ApiError(400, `${key} must be at most ${max} characters.`);
    return emptyIsNull && v.trim() === '' ? null : v;
  }

  optId(key: string): string | null {
    const v = this.b[key];
    if (v === undefined || v === null || v === '') return null;
    if (typeof v === 'number' && Number.isFinite(v)) return String(v);
    if (typeof v !== 'string' || v.length > 100) throw new ApiError(400, `${key} must be an id.`);
    return v;
  }

  optEnum<T extends string>(key: string, values: readonly T[]): T | null {
    const v = this.b[key];
    if (v === undefined || v === null) return null;
    if (typeof v !== 'string' || !values.includes(v as T)) {
      throw new ApiError(400, `${key} must be one of ${values.join(', ')}.`);
    }
    return v as T;
  }

  /** A calendar date: a date key or an ISO timestamp whose first ten characters are one. */
  optDate(key: string): string | null {
    const v = this.b[key];
    if (v === undefined || v === null || v === '') return null;
    if (typeof v !== 'string' || !isDateKey(v.slice(0, 10))) {
      throw new ApiError(400, `${key} must be a date (YYYY-MM-DD).`);
    }
    return v.slice(0, 10);
  }

  optInt(key: string, min: number, max: number): number | null {
    const v = this.b[key];
    if (v === undefined || v === null) return null;
    if (typeof v !== 'number' || !Number.isInteger(v) || v < min || v > max) {
      throw new ApiError(400, `${key} must be a whole number from ${min} to ${max}.`);
    }
    return v;
  }

  optBool(key: string): boolean | null {
    const v = this.b[key];
    if (v === undefined || v === null) return null;
    if (typeof v !== 'boolean') throw new ApiError(400, `${key} must be true or false.`);
    return v;
  }

  optUrl(key: string): string | null {
    const v = this.optText(key, 2000);
    if (v === null) return null;
    try {
      const u = new URL(v);
      if (u.protocol === 'http:' || u.protocol === 'https:') return v;
    } catch {
      // fall through
    }
    throw new ApiError(400, `${key} must be an http or https URL.`);
  }
}

/** Query parameters, with the same refusals. */
export function queryInt(
  q: Record<string, unknown>,
  key: string,
  def: number,
  min: number,
  max: number,
): number {
  const v = q[key];
  if (v === undefined || v === '') return def;
  const n = typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
  if (!Number.isInteger(n) || n < min || n > max) {
    throw new ApiError(400, `${key} must be a whole number from ${min} to ${max}.`);
  }
  return n;
}

export function queryText(q: Record<string, unknown>, key: string): string | undefined {
  const v = q[key];
  if (v === undefined || v === '') return undefined;
  if (typeof v !== 'string') throw new ApiError(400, `${key} must be given once, as text.`);
  return v;
}

export function queryDate(q: Record<string, unknown>, key: string): string | undefined {
  const v = queryText(q, key);
  if (v === undefined) return undefined;
  if (!isDateKey(v.slice(0, 10))) throw new ApiError(400, `${key} must be a date (YYYY-MM-DD).`);
  return v.slice(0, 10);
}

export const TASK_STATUSES = ['TODO', 'IN_PROGRESS', 'REVIEW', 'DONE', 'BLOCKED'] as const;
export const PRIORITIES = ['LOW', 'MEDIUM', 'HIGH', 'CRITICAL'] as const;
export const ISSUE_TYPES = [
  'OPERATIONAL',
  'TECHNICAL',
  'SCHEDULE',
  'RESOURCE',
  'BUDGET',
  'SCOPE',
  'QUALITY',
  'EXTERNAL',
  'OTHER',
] as const;
export const ISSUE_STATUSES = [
  'OPEN',
  'INVESTIGATING',
  'BLOCKED',
  'RESOLVED',
  'CLOSED',
  'DEFERRED',
  'WONT_FIX',
] as const;
export const IDEA_STATUSES = ['NEW', 'EXPLORING', 'PROMOTED', 'PARKED', 'DROPPED'] as const;
