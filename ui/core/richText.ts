// Rich text (the service's HTML comments) to plain text.

const BLOCK_START = /^\s*<(p|div|h[1-6]|ul|ol|blockquote|pre)(?=[\s/>])[^>]*>/i;
const LINK = /<a(?=[\s>])[^>]*?\shref\s*=\s*(?:"([^"]*)"|'([^']*)')[^>]*>([\s\S]*?)<\/a\s*>/gi;
const LINE_BREAK = /<br(?=[\s/>])[^>]*>/gi;
const LIST_ITEM = /<li(?=[\s/>])[^>]*>/gi;
const BLOCK_CLOSE = /<\/(?:p|div|h[1-6]|ul|ol|blockquote|pre)\s*>/gi;
const BLOCK_OPEN = /<(?:p|div|h[1-6]|blockquote|pre)(?=[\s/>])[^>]*>/gi;
const ANY_TAG = /<[^>]*>/g;
const MAX_CODE_POINT = 1_114_111;

/** Decodes the entities the service writes; `&amp;` goes last so each entity decodes once. */
export function decodeEntities(input: string): string {
  return input
    .replace(/&nbsp;/gi, ' ')
    .replace(/&lt;/gi, '<')
    .replace(/&gt;/gi, '>')
    .replace(/&quot;/gi, '"')
    .replace(/&#0?39;/g, "'")
    .replace(/&apos;/gi, "'")
    .replace(/&#(\d+);/g, (_, digits: string) => {
      const n = Number(digits);
      return n >= 1 && n <= MAX_CODE_POINT ? String.fromCodePoint(n) : '';
    })
    .replace(/&amp;/gi, '&');
}

function isRichText(input: string): boolean {
  const start = BLOCK_START.exec(input);
  if (!start) return false;
  const tag = start[1]!.toLowerCase();
  return new RegExp(`</${tag}\\s*>`, 'i').test(input);
}

function replaceLink(_: string, dq: string | undefined, sq: string | undefined, inner: string) {
  const href = (dq ?? sq ?? '').trim();
  const label = inner.replace(ANY_TAG, '').replace(/\s+/g, ' ').trim();
  if (href === '' || href.startsWith('#')) return label;
  if (label === '' || decodeEntities(label) === decodeEntities(href)) return href;
  return `${label} (${href})`;
}

/**
 * Turns a comment's HTML into plain text. Text that does not open with a block element that it
 * also closes is returned unchanged, so plain comments that mention tags stay as written.
 */
export function richTextToPlain(input: string): string {
  if (!isRichText(input)) return input;
  const flattened = input
    .replace(/\r/g, '')
    .replace(/<!--[\s\S]*?-->/g, '')
    .replace(LINK, replaceLink)
    .replace(LINE_BREAK, '\n')
    .replace(LIST_ITEM, '\n- ')
    .replace(BLOCK_CLOSE, '\n')
    .replace(BLOCK_OPEN, '\n')
    .replace(ANY_TAG, '');
  return decodeEntities(flattened)
    .split('\n')
    .map((line) => line.replace(/[ \t]+/g, ' ').trim())
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
