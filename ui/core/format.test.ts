// @vitest-environment node
import {
  formatAge,
  formatFileSize,
  formatRelativeTime,
  ideaDraftFromText,
  initialsOf,
  isImageMimeType,
  shortenText,
} from './format';

const NOW = Date.parse('2026-06-15T12:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;

describe('formatRelativeTime', () => {
  it.each([
    [ago(44 * S), 'just now'],
    [ago(-5 * M), 'just now'],
    [ago(45 * S), '1m ago'],
    [ago(59 * M), '59m ago'],
    [ago(59 * M + 40 * S), '1h ago'],
    [ago(23 * H), '23h ago'],
    [ago(24 * H), '1d ago'],
    [ago(6 * D), '6d ago'],
    ['garbage', ''],
    ['', ''],
  ])('%s gives %j', (ts, want) => {
    expect(formatRelativeTime(ts, NOW, 'en-US')).toBe(want);
  });

  it('falls back to the short date after a week', () => {
    const ts = ago(10 * D);
    const want = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' }).format(
      Date.parse(ts),
    );
    expect(formatRelativeTime(ts, NOW, 'en-US')).toBe(want);
    expect(want).toMatch(/^Jun \d+$/);
  });
});

describe('formatAge', () => {
  it.each([
    [ago(0), 'today'],
    [ago(-2 * D), 'today'],
    [ago(D + H), '1 day'],
    [ago(29 * D), '29 days'],
    [ago(30 * D), '1 month'],
    [ago(95 * D), '3 months'],
    ['nope', ''],
  ])('%s gives %j', (ts, want) => expect(formatAge(ts, NOW)).toBe(want));
});

describe('formatFileSize', () => {
  it.each([
    [-1, ''],
    [NaN, ''],
    [Infinity, ''],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1024 * 1024, '1.0 MB'],
    [9.94 * 1024 * 1024, '9.9 MB'],
    [10 * 1024 * 1024, '10 MB'],
    [123.6 * 1024 * 1024, '124 MB'],
  ])('%d bytes reads %j', (size, want) => expect(formatFileSize(size)).toBe(want));
});

describe('isImageMimeType', () => {
  it.each([
    ['image/png', true],
    ['IMAGE/JPEG', true],
    ['image/avif', true],
    ['image/svg+xml', false],
    ['application/pdf', false],
    ['', false],
  ])('%s is %s', (type, want) => expect(isImageMimeType(type)).toBe(want));
});

describe('initialsOf', () => {
  it.each([
    ['', '?'],
    ['   ', '?'],
    ['ada', 'AD'],
    ['A', 'A'],
    ['  ada  lovelace ', 'AL'],
    ['Jean Luc Picard', 'JP'],
  ])('%j gives %s', (name, want) => expect(initialsOf(name)).toBe(want));
});

describe('shortenText', () => {
  it.each([
    ['short', 10, 'short'],
    ['exactly10!', 10, 'exactly10!'],
    ['abcdefghijklmnop', 10, 'abcdefghi…'],
    ['hello world again', 12, 'hello world…'],
    ['ab cdefghijklmnop', 10, 'ab cdefgh…'],
    ['abcdefg hijklmn', 12, 'abcdefg…'],
    ['abcdef  hijklmn', 12, 'abcdef…'],
  ])('%j to %d gives %j', (input, limit, want) => {
    const out = shortenText(input, limit);
    expect(out).toBe(want);
    expect(out.length).toBeLessThanOrEqual(limit);
  });
});

describe('ideaDraftFromText', () => {
  const long = (n: number) => 'word '.repeat(Math.ceil(n / 5)).slice(0, n);

  it.each([
    ['', { title: '', description: null }],
    ['  A thought  ', { title: 'A thought', description: null }],
    ['Title\n\n  body text ', { title: 'Title', description: 'body text' }],
    ['Title only\n   ', { title: 'Title only', description: null }],
  ])('%j', (input, want) => expect(ideaDraftFromText(input)).toEqual(want));

  it('keeps a long single line whole as the description', () => {
    const line = long(130).trim() + 'x';
    const draft = ideaDraftFromText(line);
    expect(draft.title.length).toBeLessThanOrEqual(120);
    expect(draft.title.endsWith('…')).toBe(true);
    expect(draft.description).toBe(line);
  });

  it('uses the whole text when the first line exceeds the title limit', () => {
    const text = `${long(600)}\nmore`;
    const draft = ideaDraftFromText(text);
    expect(draft.title.length).toBeLessThanOrEqual(500);
    expect(draft.description).toBe(text.trim());
  });
});
