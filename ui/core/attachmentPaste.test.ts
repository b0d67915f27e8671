// @vitest-environment node
import {
  dropDuplicateFiles,
  imageExtension,
  isPasteableImage,
  planPaste,
  screenshotName,
  tooLargeMessage,
  type PastedFile,
} from './attachmentPaste';

const MiB = 1024 * 1024;
// 9:05:07 local time, so the name is the same in every time zone.
const AT = new Date(2026, 11, 15, 9, 5, 7);
const file = (name: string, type: string, size = 100, lastModified = 1): PastedFile => ({
  name,
  type,
  size,
  lastModified,
});

describe('isPasteableImage', () => {
  it.each([
    ['image/png', true],
    ['IMAGE/PNG', true],
    ['image/jpeg; charset=binary', true],
    ['image/svg+xml', true],
    ['image/bmp', true],
    ['image/avif', false],
    ['application/pdf', false],
    ['text/plain', false],
    ['', false],
  ])('%j: %s', (type, want) => expect(isPasteableImage(type)).toBe(want));
});

describe('imageExtension', () => {
  it.each([
    ['image/png', 'png'],
    ['image/jpeg', 'jpg'],
    ['image/svg+xml', 'svg'],
    ['image/webp', 'webp'],
    ['IMAGE/GIF', 'gif'],
    ['image/x-icon', 'png'],
  ])('%s gives %s', (type, want) => expect(imageExtension(type)).toBe(want));
});

describe('screenshotName', () => {
  it.each([
    ['image/png', 0, 'screenshot-2026-12-15-090507.png'],
    ['image/png', 1, 'screenshot-2026-12-15-090507-2.png'],
    ['image/jpeg', 2, 'screenshot-2026-12-15-090507-3.jpg'],
  ])('%s #%d is %s', (type, index, want) => expect(screenshotName(type, AT, index)).toBe(want));
});

describe('dropDuplicateFiles', () => {
  it('keeps one of each name, type, size and modification time', () => {
    const a = file('a.png', 'image/png', 10, 5);
    const files = [
      a,
      { ...a },
      file('a.png', 'image/png', 10, 6),
      file('a.png', 'image/png', 11, 5),
    ];
    expect(dropDuplicateFiles(files)).toEqual([files[0], files[2], files[3]]);
  });
});

describe('planPaste', () => {
  const names = (plan: ReturnType<typeof planPaste>) => ({
    uploads: plan.uploads.map((u) => u.name),
    tooLarge: plan.tooLarge.map((t) => t.name),
  });

  it.each([
    [
      'a generic screenshot and a second image',
      [file('image.png', 'image/png'), file('', 'image/jpeg')],
      {
        uploads: ['screenshot-2026-12-15-090507.png', 'screenshot-2026-12-15-090507-2.jpg'],
        tooLarge: [],
      },
    ],
    [
      'own names kept, other files skipped without using a number',
      [
        file('report.pdf', 'application/pdf'),
        file('diagram.svg', 'image/svg+xml'),
        file('image.png', 'image/png'),
      ],
      { uploads: ['diagram.svg', 'screenshot-2026-12-15-090507-2.png'], tooLarge: [] },
    ],
    [
      'an image over the cap still counts for the suffix',
      [file('image.png', 'image/png', 12 * MiB), file('image.png', 'image/png', 100, 2)],
      {
        uploads: ['screenshot-2026-12-15-090507-2.png'],
        tooLarge: ['screenshot-2026-12-15-090507.png'],
      },
    ],
    [
      'exactly 10 MiB is allowed',
      [file('big.png', 'image/png', 10 * MiB)],
      { uploads: ['big.png'], tooLarge: [] },
    ],
    [
      'duplicates count once',
      [file('image.png', 'image/png'), file('image.png', 'image/png')],
      { uploads: ['screenshot-2026-12-15-090507.png'], tooLarge: [] },
    ],
    ['nothing pasteable', [file('notes.pdf', 'application/pdf')], { uploads: [], tooLarge: [] }],
  ])('%s', (_name, files, want) => expect(names(planPaste(files, AT))).toEqual(want));
});

describe('tooLargeMessage', () => {
  it.each([
    [[], null],
    [[{ name: 'shot.png', size: 12 * MiB }], 'shot.png is 12MB. The limit is 10MB.'],
    [[{ name: 'shot.png', size: 10.4 * MiB }], 'shot.png is 10MB. The limit is 10MB.'],
    [
      [
        { name: 'a.png', size: 11 * MiB },
        { name: 'b.png', size: 30 * MiB },
      ],
      '2 pasted images were over the 10MB limit.',
    ],
  ])('%j gives %j', (list, want) => expect(tooLargeMessage(list)).toBe(want));
});
