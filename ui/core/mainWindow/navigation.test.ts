// @vitest-environment node
import { sidebarEntries, tabStripEntries } from './navigation';

describe('navigation entries', () => {
  const zero = { openTotal: 0, activeDelegated: 0, anyBlocked: false, openIssues: 0, unread: 0 };
  it('shows no count at zero', () => {
    expect(sidebarEntries(zero).map((e) => e.count)).toEqual([null, null, null, null, null, null]);
  });
  it('marks agents and never counts ideas', () => {
    const c = { openTotal: 7, activeDelegated: 2, anyBlocked: true, openIssues: 3, unread: 4 };
    expect(sidebarEntries(c).map((e) => [e.label, e.count, e.mark])).toEqual([
      ['My Day', null, null],
      ['My tasks', 7, null],
      ['Agents', 2, 'Needs your attention'],
      ['Issues', 3, null],
      ['Ideas', null, null],
      ['Inbox', 4, null],
    ]);
    expect(tabStripEntries(c).map((e) => [e.action, e.count, e.mark])).toEqual([
      ['tasks', 7, null],
      ['agents', 2, 'An agent needs you'],
      ['issues', 3, null],
      ['inbox', 4, null],
      ['ideas', null, null],
    ]);
  });
});
