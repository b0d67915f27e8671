// Rules of the attachments panel for pasted images: which types count, what screenshots are
// called, duplicates, and the size cap with its messages.

import { toDateKey } from './dateKeys';

export const PASTE_LIMIT_BYTES = 10 * 1024 * 1024;
export const PASTE_LIMIT_MB = 10;

const PASTEABLE = new Set([
  'image/png',
  'image/jpeg',
  'image/gif',
  'image/webp',
  'image/bmp',
  'image/svg+xml',
]);

/** The MIME type lower-cased, without parameters after ";". */
export function baseMimeType(type: string): string {
  return type.split(';')[0]!.trim().toLowerCase();
}

export function isPasteableImage(type: string): boolean {
  return PASTEABLE.has(baseMimeType(type));
}

/** The part of a file a paste plan reads: its name, type, size and modification time. */
export interface PastedFile {
  name: string;
  type: string;
  size: number;
  lastModified: number;
}

/** Two files with the same name, type, size and modification time count once. */
export function dropDuplicateFiles<T extends PastedFile>(files: readonly T[]): T[] {
  const seen = new Set<string>();
  const out: T[] = [];
  for (const file of files) {
    const key = JSON.stringify([file.name, file.type, file.size, file.lastModified]);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(file);
  }
  return out;
}

export function imageExtension(type: string): string {
  const base = baseMimeType(type);
  if (base === 'image/jpeg') return 'jpg';
  if (base === 'image/svg+xml') return 'svg';
  const sub = base.slice(base.indexOf('/') + 1);
  return /^[a-z0-9]+$/.test(sub) ? sub : 'png';
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "screenshot-2026-12-15-164501.png"; the second image of a paste gets "-2", and so on. */
export function screenshotName(type: string, at: Date, index: number): string {
  const time = `${pad2(at.getHours())}${pad2(at.getMinutes())}${pad2(at.getSeconds())}`;
  const suffix = index === 0 ? '' : `-${index + 1}`;
  return `screenshot-${toDateKey(at)}-${time}${suffix}.${imageExtension(type)}`;
}

/** A pasted image keeps its own name unless it has none or the generic "image.png". */
export function pastedName(file: Pick<PastedFile, 'name' | 'type'>, at: Date, index: number) {
  return file.name === '' || file.name === 'image.png'
    ? screenshotName(file.type, at, index)
    : file.name;
}

export interface PastePlan<T> {
  uploads: { file: T; name: string }[];
  tooLarge: { name: string; size: number }[];
}

/** Sorts the pasted images into uploads and those over the cap, naming each. */
export function planPaste<T extends PastedFile>(files: readonly T[], at: Date): PastePlan<T> {
  const plan: PastePlan<T> = { uploads: [], tooLarge: [] };
  let index = 0;
  for (const file of dropDuplicateFiles(files)) {
    if (!isPasteableImage(file.type)) continue;
    const name = pastedName(file, at, index);
    index += 1;
    if (file.size > PASTE_LIMIT_BYTES) plan.tooLarge.push({ name, size: file.size });
    else plan.uploads.push({ file, name });
  }
  return plan;
}

/** The message for images over the cap, or null when there are none. */
export function tooLargeMessage(tooLarge: readonly { name: string; size: number }[]) {
  if (tooLarge.length === 0) return null;
  if (tooLarge.length === 1) {
    const { name, size } = tooLarge[0]!;
    const mb = Math.round(size / (1024 * 1024));
    return `${name} is ${mb}MB. The limit is ${PASTE_LIMIT_MB}MB.`;
  }
  return `${tooLarge.length} pasted images were over the ${PASTE_LIMIT_MB}MB limit.`;
}

export const ATTACH_EMPTY_EDITABLE =
  'No files yet. Attach a screenshot or a log, or paste one straight in, to make this easier to fix.';
export const ATTACH_EMPTY_READ_ONLY = 'No files.';
/** What both hosts pass when the list failed to load. */
export const ATTACHMENTS_LOAD_FAILED = "Couldn't load attachments.";
