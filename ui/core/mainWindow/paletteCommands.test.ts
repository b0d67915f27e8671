// @vitest-environment node
import { groupTasks } from '../dueGrouping';
import { normalizeTask } from '../records';
import { paletteCommands } from './paletteCommands';

describe('paletteCommands', () => {
  it('lists the fixed commands, the projects, then tasks in bucket order', () => {
    const t = (id: string, raw: object) =>
      normalizeTask({ id, title: id.toUpperCase(), project: { id: 'p', name: 'Web' }, ...raw });
    const grouped = groupTasks(
      [
        t('done', { status: 'DONE' }),
        t('undated', { status: 'TODO' }),
        t('late', { status: 'TODO', dueDate: '2026-03-01' }),
      ],
      '2026-03-25',
    );
    const ids = paletteCommands(grouped, [{ id: 'p', name: 'Web' }]).map((c) => c.id);
    expect(ids).toEqual([
      'nav-tasks',
      'nav-agents',
      'nav-issues',
      'nav-inbox',
      'act-quickadd',
      'act-settings',
      'act-shortcuts',
      'act-refresh',
      'proj-p',
      'task-late',
      'task-undated',
      'task-done',
    ]);
  });
});
