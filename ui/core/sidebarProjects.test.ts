// @vitest-environment node
import { groupTasks } from './dueGrouping';
import { normalizeProject, normalizeTask, type Project } from './records';
import { sidebarProjects } from './sidebarProjects';

const TODAY = '2026-03-25';
const project = (id: string, name: string, status = 'ACTIVE'): Project =>
  normalizeProject({ id, name, status });
const task = (id: string, projectId: string, status = 'TODO') =>
  normalizeTask({ id, title: id, status, project: { id: projectId, name: projectId } });

describe('sidebarProjects', () => {
  const projects = [
    project('a', 'Alpha'),
    project('b', 'beta'),
    project('c', 'Cobalt', 'COMPLETED'),
    project('d', 'Delta', 'ON_HOLD'),
    project('x', 'Xeno', 'SOMETHING_NEW'),
  ];
  const grouped = groupTasks(
    [task('1', 'd'), task('2', 'd'), task('3', 'b'), task('4', 'c'), task('5', 'd', 'DONE')],
    TODAY,
  );
  const names = (statusFilter: string[], box = '') =>
    sidebarProjects(projects, statusFilter, grouped, box, 'en').entries.map(
      (e) => `${e.project.name}:${e.openCount}`,
    );

  it('sorts by open count, then name, keeping unknown statuses', () => {
    expect(names(['PLANNING', 'ACTIVE', 'ON_HOLD'])).toEqual([
      'Delta:2',
      'beta:1',
      'Alpha:0',
      'Xeno:0',
    ]);
  });

  it('keeps every project with an empty status selection', () => {
    expect(names([])).toEqual(['Delta:2', 'beta:1', 'Cobalt:1', 'Alpha:0', 'Xeno:0']);
  });

  it.each([
    [6, false],
    [7, true],
  ])('with %i passing projects the filter box shows: %s', (n, want) => {
    const many = Array.from({ length: n }, (_, i) => project(`p${i}`, `Project ${i}`));
    expect(sidebarProjects(many, [], grouped, '').showFilterBox).toBe(want);
  });

  it("filters by the box's text only once the box shows", () => {
    const many = Array.from({ length: 7 }, (_, i) =>
      project(`p${i}`, i === 3 ? 'Website' : `P${i}`),
    );
    const r = sidebarProjects(many, [], grouped, '  WEB ');
    expect(r.entries.map((e) => e.project.name)).toEqual(['Website']);
    expect(r.passing).toBe(7);
  });
});
