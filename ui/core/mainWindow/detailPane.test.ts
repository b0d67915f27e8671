// @vitest-environment node
import { groupTasks } from '../dueGrouping';
import { normalizeTask } from '../records';
import { detailContent, findOpenTask } from './detailPane';
import { runActions as run } from '../testing/mainWindowActions';

describe('details pane', () => {
  const t = (id: string, status = 'TODO') => normalizeTask({ id, status });
  const grouped = groupTasks([t('a'), t('b', 'DONE')], '2026-03-25');

  it.each([
    ['a bucket', 'b', [], null, 'b'],
    ['the project view', 'p', [t('p')], null, 'p'],
    ['the looked-up task', 'l', [], t('l'), 'l'],
    ['nowhere', 'z', [], t('l'), null],
  ])('finds the open task in %s', (_, id, project, lookedUp, want) => {
    expect(findOpenTask(id, grouped, project, lookedUp)?.id ?? null).toBe(want);
  });

  it('shows the first content that applies', () => {
    const issues = run([
      { type: 'tab', tab: 'issues' },
      { type: 'issuesView', view: { kind: 'log', projectId: null } },
    ]);
    expect(detailContent(issues, null, [], 'def')).toEqual({ kind: 'issueLog', projectId: 'def' });
    const agent = run([{ type: 'openAgentTask', taskId: 'g' }]);
    expect(detailContent(agent, null, [t('g')], null)).toMatchObject({ kind: 'agentTask' });
    expect(detailContent(agent, t('a'), [t('g')], null)).toMatchObject({ kind: 'task' });
    expect(detailContent(agent, null, [], null)).toBeNull();
    const idea = run([
      { type: 'tab', tab: 'ideas' },
      { type: 'openIdea', ideaId: 'i' },
    ]);
    expect(detailContent(idea, null, [], null)).toEqual({ kind: 'idea', ideaId: 'i' });
  });
});
