// @vitest-environment node
import {
  draftLimitNote,
  findMention,
  insertMention,
  isMentionableName,
  moveHighlight,
  suggestMembers,
  threadOrder,
  withDraft,
} from './commentComposer';
import type { Person } from './records';

const caretAtEnd = (text: string) => findMention(text, text.length);

describe('findMention', () => {
  it.each([
    ['@', { query: '', at: 0 }],
    ['hi @an', { query: 'an', at: 3 }],
    ['hi @Ann Lee', { query: 'Ann Lee', at: 3 }],
    ['@one two three four', { query: 'one two three four', at: 0 }],
    ['(@ann', { query: 'ann', at: 1 }],
  ])('%j finds %j', (text, want) => expect(caretAtEnd(text)).toEqual(want));

  it.each([
    ['', 'empty text'],
    ['mail ann@example', 'an e-mail address'],
    ['snake_@x', 'after an underscore'],
    ['@one two three four five', 'five words'],
    ['@ann\nmore', 'a line break between'],
    ['no at sign here', 'no "@"'],
    [`@${'x'.repeat(40)}`, 'an "@" 41 characters back'],
  ])('%j gives none (%s)', (text) => expect(caretAtEnd(text)).toBeNull());

  it('looks back exactly 40 characters', () => {
    expect(caretAtEnd(`@${'x'.repeat(39)}`)).toEqual({ query: 'x'.repeat(39), at: 0 });
  });

  it('reads up to the caret, not the end of the text', () => {
    expect(findMention('@ann and more', 4)).toEqual({ query: 'ann', at: 0 });
    expect(findMention('@ann', 0)).toBeNull();
  });
});

describe('isMentionableName', () => {
  it.each([
    ['Ann Lee', true],
    ['  Ann Lee  ', true],
    ["Mary-Jane O'Neil", true],
    ['J. R. R. Tolkien', true],
    ['Ann B C D E', false],
    ['Agent 007', true],
    ['007 Agent', false],
    ['José', false],
    ['Zoë Smith', false],
    ['ann_lee', false],
    ['', false],
  ])('%j: %s', (name, want) => expect(isMentionableName(name)).toBe(want));
});

const member = (name: string, email = '', isAgentPersona = false): Person => ({
  id: name || email,
  name,
  email,
  isAgentPersona,
});
const names = (people: Person[]) => people.map((p) => p.name);
const en = new Intl.Collator('en').compare;

describe('suggestMembers', () => {
  const members = [
    member('Annabel', 'bel@example.com'),
    member('Ann Lee', 'ann@example.com'),
    member('Dan Brown', 'dan@example.com'),
    member('Leona', 'leo@example.com'),
    member('', 'nameless@example.com'),
    member('Zed', 'annz@example.com'),
  ];

  it.each([
    ['ann', ['Ann Lee', 'Annabel', 'Zed']],
    ['an', ['Ann Lee', 'Annabel', 'Dan Brown', 'Zed']],
    ['lee', ['Ann Lee']],
    ['LE', ['Leona', 'Ann Lee']],
    ['  bel ', ['Annabel']],
    ['', ['Ann Lee', 'Annabel', 'Dan Brown', 'Leona', 'Zed']],
    ['xyz', []],
    ['ann lee', []],
    ['nameless', []],
  ])('%j suggests %j', (query, want) =>
    expect(names(suggestMembers(query, members, en))).toEqual(want),
  );

  it('keeps the first six', () => {
    const many = 'ABCDEFGH'.split('').map((c) => member(`${c}lex`));
    expect(names(suggestMembers('', many, en))).toEqual([
      'Alex',
      'Blex',
      'Clex',
      'Dlex',
      'Elex',
      'Flex',
    ]);
  });
});

describe('insertMention', () => {
  it('turns "@an" into "@Ann Lee " with the caret after the space', () => {
    const text = 'Hi @an';
    const mention = findMention(text, text.length)!;
    expect(insertMention(text, mention, text.length, 'Ann Lee')).toEqual({
      text: 'Hi @Ann Lee ',
      caret: 12,
    });
  });

  it('keeps the text after the caret', () => {
    const text = '@an, please look';
    const mention = findMention(text, 3)!;
    expect(insertMention(text, mention, 3, 'Ann')).toEqual({
      text: '@Ann , please look',
      caret: 5,
    });
  });
});

describe('moveHighlight', () => {
  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [0, 1, 0, 0],
  ] as const)('from %d by %d among %d gives %d', (from, delta, count, want) => {
    expect(moveHighlight(from, delta, count)).toBe(want);
  });
});

describe('draftLimitNote', () => {
  it.each([
    [6, null],
    [5, '5 AI drafts left today.'],
    [2, '2 AI drafts left today.'],
    [1, '1 AI draft left today.'],
    [0, 'That was your last AI draft for today.'],
    [-1, 'That was your last AI draft for today.'],
    [null, null],
    [undefined, null],
  ])('%j remaining: %j', (remaining, want) => expect(draftLimitNote(remaining)).toBe(want));
});

describe('withDraft', () => {
  it.each([
    ['', 'Draft.', 'Draft.'],
    ['   \n', 'Draft.', 'Draft.'],
    ['Thanks,   ', 'Draft.', 'Thanks,\n\nDraft.'],
    ['Line one\n', 'Draft.', 'Line one\n\nDraft.'],
  ])('%j + %j', (text, draft, want) => expect(withDraft(text, draft)).toBe(want));
});

describe('threadOrder', () => {
  it('shows the newest (last listed) first without touching the input', () => {
    const listed = ['a', 'b', 'c'];
    expect(threadOrder(listed)).toEqual(['c', 'b', 'a']);
    expect(listed).toEqual(['a', 'b', 'c']);
  });
});
