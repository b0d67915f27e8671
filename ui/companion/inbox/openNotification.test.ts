import type { CompanionNotification, Task } from '../../core/records';
import { openNotification, type NotificationOpener } from './openNotification';

const task = (id: string, projectId: string) =>
  ({ id, title: id, project: { id: projectId, name: projectId, color: null } }) as Task;

const KNOWN = task('t-known', 'p-listed');
const REMOTE = task('t-remote', 'p-listed');

function note(over: Partial<CompanionNotification>): CompanionNotification {
  return {
    id: 'n1',
    type: 'COMMENT_ADDED',
    title: 'Note',
    body: null,
    read: false,
    createdAt: '2026-03-11T10:00:00Z',
    kind: null,
    taskId: null,
    issueId: null,
    projectId: null,
    projectName: null,
    ...over,
  };
}

function opener(lookup: (p: string, t: string) => Promise<Task | null>) {
  const calls: string[] = [];
  const o: NotificationOpener = {
    knownTask: (id) => (id === KNOWN.id ? KNOWN : undefined),
    isListedProject: (id) => id === 'p-listed',
    findProjectTask: vi.fn(lookup),
    openIssue: (id) => calls.push(`issue ${id}`),
    openTask: (t, lookedUp) => calls.push(`task ${t.id}${lookedUp ? ' looked up' : ''}`),
    openProject: (id) => calls.push(`project ${id}`),
    openExternal: (url) => calls.push(`browser ${url}`),
    appBaseUrl: 'https://app.brevora.test',
  };
  return { o, calls };
}

const found = async (_p: string, t: string) => (t === REMOTE.id ? REMOTE : null);
const failing = async () => Promise.reject(new Error('offline'));

describe('opening a notification', () => {
  it.each<[string, Partial<CompanionNotification>, typeof found, string, boolean]>([
    ['only an issue: in the app', { issueId: 'i1' }, found, 'issue i1', false],
    ['an issue with a project', { issueId: 'i1', projectId: 'p-listed' }, found, 'issue i1', false],
    ['a known task, no project', { taskId: 't-known' }, found, 'task t-known', false],
    [
      'a known task with a project',
      { taskId: 't-known', projectId: 'p-other' },
      found,
      'task t-known',
      false,
    ],
    [
      'an unknown task: looked up',
      { taskId: 't-remote', projectId: 'p-listed' },
      found,
      'task t-remote looked up',
      true,
    ],
    [
      'a lookup that finds nothing: the project',
      { taskId: 't-gone', projectId: 'p-listed' },
      found,
      'project p-listed',
      true,
    ],
    [
      'a failed lookup: the web project page',
      { taskId: 't-x', projectId: 'p/other' },
      failing,
      'browser https://app.brevora.test/projects/p%2Fother',
      true,
    ],
    [
      'an unknown task without a project: no lookup',
      { taskId: 't-remote' },
      found,
      'browser https://app.brevora.test/dashboard',
      false,
    ],
    ['a listed project', { projectId: 'p-listed' }, found, 'project p-listed', false],
    ['nothing to go by', {}, found, 'browser https://app.brevora.test/dashboard', false],
  ])('%s', async (_name, fields, lookup, want, lookedUp) => {
    const { o, calls } = opener(lookup);
    await openNotification(note(fields), o);
    expect(calls).toEqual([want]);
    expect(vi.mocked(o.findProjectTask).mock.calls.length > 0).toBe(lookedUp);
  });
});
