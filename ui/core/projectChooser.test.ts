// @vitest-environment node
import {
  chooserEntries,
  headingBefore,
  portalPlacement,
  type ChooserProject,
} from './projectChooser';

const P = (id: string, name: string): ChooserProject => ({ id, name, color: null });
const PROJECTS = [P('w', 'Website'), P('m', 'Mobile app'), P('a', 'Analytics'), P('x', 'webhooks')];
const view = (entries: ReturnType<typeof chooserEntries>) =>
  entries.map((e, i) => [headingBefore(entries, i), e.name].filter(Boolean).join(': '));

describe('chooserEntries', () => {
  it('lists recent first under headings, then the rest by name', () => {
    expect(
      view(chooserEntries(PROJECTS, '', { recentIds: ['m', 'gone', 'w', 'm'] }, 'en')),
    ).toEqual(['Recent: Mobile app', 'Website', 'All projects: Analytics', 'webhooks']);
  });

  it('has no heading without recent ids', () => {
    expect(view(chooserEntries(PROJECTS, '', {}, 'en'))).toEqual([
      'Analytics',
      'Mobile app',
      'webhooks',
      'Website',
    ]);
  });

  it.each([
    ['web', ['Website', 'webhooks'].sort((a, b) => a.localeCompare(b, 'en'))],
    ['WEB', ['webhooks', 'Website']],
    ['all', ['All projects']],
    ['zzz', []],
  ])('searching %j lists matches by name, the sentinel only when its label matches', (q, want) => {
    const entries = chooserEntries(PROJECTS, q, { allowNone: true, recentIds: ['w'] }, 'en');
    expect(entries.map((e) => e.name)).toEqual(want);
    expect(entries.every((e, i) => headingBefore(entries, i) === null)).toBe(true);
  });

  it('lists only the primary set without a query, everything with one', () => {
    const opts = { primaryIds: ['a'], allowNone: true, sentinelLabel: 'No project' };
    expect(chooserEntries(PROJECTS, '', opts, 'en').map((e) => e.name)).toEqual([
      'No project',
      'Analytics',
    ]);
    expect(chooserEntries(PROJECTS, 'o', opts, 'en').map((e) => e.name)).toEqual([
      'No project',
      'Mobile app',
      'webhooks',
    ]);
    expect(chooserEntries(PROJECTS, '', { primaryIds: ['gone'] }, 'en')).toHaveLength(4);
  });
});

describe('portalPlacement', () => {
  it.each([
    [
      'below, at least 260 wide',
      { left: 100, top: 50, bottom: 80, width: 120 },
      { left: 100, top: 84, width: 260 },
    ],
    [
      'kept 8 px inside the right edge',
      { left: 700, top: 50, bottom: 80, width: 200 },
      { left: 532, width: 260 },
    ],
    [
      'kept 8 px inside the left edge',
      { left: -20, top: 50, bottom: 80, width: 300 },
      { left: 8, width: 300 },
    ],
    [
      'above when little room below',
      { left: 10, top: 500, bottom: 530, width: 300 },
      { bottom: 104, maxHeight: 488 },
    ],
  ])('%s', (_, button, want) => expect(portalPlacement(button, 800, 600)).toMatchObject(want));

  // The quick-add window is 520 × 150: neither side has room for a list.
  it.each([
    ['a button high in a small window', { left: 40, top: 60, bottom: 88, width: 150 }],
    ['a button low in a small window', { left: 40, top: 110, bottom: 138, width: 150 }],
  ])('%s: the list covers the window from its top', (_, button) => {
    expect(portalPlacement(button, 520, 150)).toEqual({
      left: 40,
      width: 260,
      top: 8,
      maxHeight: 134,
    });
  });

  it('keeps opening above or below where one side has room', () => {
    expect(portalPlacement({ left: 40, top: 200, bottom: 228, width: 150 }, 520, 260)).toEqual({
      left: 40,
      width: 260,
      bottom: 64,
      maxHeight: 188,
    });
  });
});
