// @vitest-environment node
import { richTextToPlain } from './richText';

describe('richTextToPlain', () => {
  it.each([
    ['plain text unchanged', 'Just text', 'Just text'],
    [
      'inline tags without a block start stay',
      'Use <b>bold</b> &amp; more',
      'Use <b>bold</b> &amp; more',
    ],
    ['opening block without its close stays', '<p>Unclosed', '<p>Unclosed'],
    ['closing tag of another element stays', '<div>text</p>', '<div>text</p>'],
    ['entity decoded once', '<p>Hi &amp;amp; bye</p>', 'Hi &amp; bye'],
    ['leading white space and attributes', '  <P class="x">Hello</P>', 'Hello'],
    ['paragraphs become a blank line', '<p>One</p><p>Two</p>', 'One\n\nTwo'],
    ['three or more breaks collapse to two', '<div>a<br><br><br><br>b</div>', 'a\n\nb'],
    ['list items', '<ul><li>One</li><li>Two</li></ul>', '- One\n- Two'],
    ['spaces and tabs collapse per line', '<p>a  \t b  </p>', 'a b'],
    ['carriage returns removed', '<p>a\r\nb</p>', 'a\nb'],
    ['comments removed', '<p>a<!-- hidden <b> -->b</p>', 'ab'],
    ['named entities ignore case', '<p>&LT;x&Gt; &NBSP;&QUOT;</p>', '<x> "'],
    ['apostrophes', '<p>&#39;&#039;&apos;</p>', "'''"],
    ['decimal references', '<p>&#65;&#0;&#1114112;&#9731;</p>', 'A☃'],
    ['heading and pre', '<h2>Title</h2><pre>code</pre>', 'Title\n\ncode'],
    [
      'link whose text is its href',
      '<p><a href="https://x.io/a">https://x.io/a</a></p>',
      'https://x.io/a',
    ],
    [
      'link text equal after decoding',
      "<p><a href='https://x.io/?a=1&amp;b=2'>https://x.io/?a=1&b=2</a></p>",
      'https://x.io/?a=1&b=2',
    ],
    ['link with a hash href keeps its text', '<p><a href="#top">Top</a></p>', 'Top'],
    ['link with empty href keeps its text', '<p><a href=" ">Nowhere</a></p>', 'Nowhere'],
    [
      'empty link text gives the href',
      '<p><a href="https://x.io"> <b></b> </a></p>',
      'https://x.io',
    ],
    [
      'named link',
      '<p>See <a class="l" href="https://x.io">the  <b>docs</b></a>.</p>',
      'See the docs (https://x.io).',
    ],
  ])('%s', (_, input, want) => {
    expect(richTextToPlain(input)).toBe(want);
  });
});
