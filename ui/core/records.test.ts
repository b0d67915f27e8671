// @vitest-environment node
import {
  IssueStatuses,
  TaskPriorities,
  TaskStatuses,
  ideaTransitions,
  issueTransitions,
  OwnerScopes,
} from './enums';
import {
  normalizeAttachment,
  normalizeComment,
  normalizeCompanionNotification,
  normalizeIdea,
  normalizeIssue,
  normalizeOrgIdentity,
  normalizePerson,
  normalizeProject,
  normalizeTask,
  parseIdeaFeedback,
} from './records';

const GARBAGE = [undefined, null, 42, 'text', [], [1, 2], true];

describe('normalisers never fail', () => {
  it.each([
    normalizeTask,
    normalizeProject,
    normalizePerson,
    normalizeComment,
    normalizeAttachment,
    normalizeIssue,
    normalizeIdea,
    normalizeCompanionNotification,
    normalizeOrgIdentity,
  ])('%o accepts any JSON value', (normalize) => {
    for (const raw of GARBAGE) expect(() => normalize(raw)).not.toThrow();
  });
});

describe('normalizeTask', () => {
  it('fills every default from an empty object', () => {
    expect(normalizeTask({})).toEqual({
      id: '',
      title: '',
      description: null,
      status: 'TODO',
      priority: 'MEDIUM',
      dueDate: null,
      progress: 0,
      completedAt: null,
      project: { id: '', name: '', color: null },
      parent: null,
      sourceUrl: null,
    });
  });

  it.each([
    ['numeric id becomes text', { id: 17 }, { id: '17' }],
    ['lower-case done is unknown', { status: 'done' }, { status: 'TODO' }],
    ['known status kept', { status: 'BLOCKED' }, { status: 'BLOCKED' }],
    ['unknown priority', { priority: 'URGENT' }, { priority: 'MEDIUM' }],
    ['timestamp due date', { dueDate: '2026-03-04T23:30:00-08:00' }, { dueDate: '2026-03-04' }],
    ['empty due date', { dueDate: '' }, { dueDate: null }],
    ['progress as text', { progress: '40' }, { progress: 0 }],
    ['progress number', { progress: 40 }, { progress: 40 }],
    [
      'flat project fields win over the nested object',
      { projectId: 5, projectName: 'Flat', project: { id: 'n', name: 'Nested', color: '#111' } },
      { project: { id: '5', name: 'Flat', color: '#111' } },
    ],
    [
      'nested project with status',
      { project: { id: 'p', name: 'P', status: 'ACTIVE' }, projectColor: '#222' },
      { project: { id: 'p', name: 'P', color: '#222', status: 'ACTIVE' } },
    ],
    ['parent object', { parent: { id: 3, title: 'Up' } }, { parent: { id: '3', title: 'Up' } }],
    [
      'parentId with parentTitle',
      { parentId: 'x', parentTitle: 'Up' },
      { parent: { id: 'x', title: 'Up' } },
    ],
    ['parentId without title', { parentId: 'x' }, { parent: { id: 'x', title: '' } }],
    ['recurring rule', { recurringRule: 'FREQ=DAILY' }, { isRecurring: true }],
    [
      'explicit isRecurring wins',
      { isRecurring: false, recurringRule: 'x' },
      { isRecurring: false },
    ],
    ['assignee', { assignee: { id: 9 } }, { assignee: { id: '9', name: '' } }],
    [
      'subtask facts',
      { hasSubtasks: true, openSubtaskCount: 2 },
      { hasSubtasks: true, openSubtaskCount: 2 },
    ],
  ])('%s', (_, raw, want) => {
    expect(normalizeTask(raw)).toMatchObject(want);
  });

  it.each([
    ['hasSubtasks', { hasSubtasks: 'yes' }],
    ['openSubtaskCount', { openSubtaskCount: '2' }],
    ['isRecurring', { recurringRule: null }],
    ['assignee', { assignee: { name: 'No id' } }],
  ])('leaves %s absent when not usable', (field, raw) => {
    expect(normalizeTask(raw)).not.toHaveProperty(field);
  });
});

describe('normalizeProject', () => {
  it.each([
    ['blank description', { description: '   ' }, { description: null }],
    ['description kept whole', { description: ' Hi ' }, { description: ' Hi ' }],
    ['dates cut to keys', { startDate: '2026-01-02T00:00:00Z' }, { startDate: '2026-01-02' }],
    ['task count', { _count: { tasks: 4 } }, { taskCount: 4 }],
    ['owner name', { owner: { name: 'Ann' } }, { ownerName: 'Ann' }],
    ['progress text', { progress: '5' }, { progress: null }],
  ])('%s', (_, raw, want) => expect(normalizeProject(raw)).toMatchObject(want));

  it('leaves isMine absent without a user id', () => {
    expect(normalizeProject({ ownerId: 'u1' })).not.toHaveProperty('isMine');
    expect(normalizeProject({ ownerId: 'u1' }, null)).not.toHaveProperty('isMine');
  });

  it.each([
    [{ ownerId: 7 }, true],
    [{ owner: { id: '7' } }, true],
    [{ ownerId: 'x', owner: { id: '7' } }, false],
    [{ members: [{ userId: 7 }] }, true],
    [{ members: [{ user: { id: '7' } }] }, true],
    [{ members: [{ userId: '8', user: { id: '7' } }] }, false],
    [{ members: 'nope' }, false],
  ])('isMine of %j for user 7 is %s', (raw, want) => {
    expect(normalizeProject(raw, '7').isMine).toBe(want);
  });
});

describe('normalizeComment and people', () => {
  it('makes rich text plain and fills the author', () => {
    expect(
      normalizeComment({ id: 1, content: '<p>Hi &amp;amp; bye</p>', threadKind: 'agent' }),
    ).toEqual({
      id: '1',
      content: 'Hi &amp; bye',
      createdAt: '',
      threadKind: null,
      author: { id: '', name: '', email: '', avatar: null, isAgentPersona: false },
    });
  });

  it.each([
    [true, true],
    ['true', false],
    [1, false],
  ])('isAgentPersona %j reads %s', (value, want) => {
    expect(normalizePerson({ isAgentPersona: value }).isAgentPersona).toBe(want);
    expect(normalizeComment({ author: { isAgentPersona: value } }).author.isAgentPersona).toBe(
      want,
    );
  });
});

describe('normalizeAttachment', () => {
  it.each([
    [{}, { fileName: 'file', mimeType: 'application/octet-stream', size: 0, createdAt: '' }],
    [{ size: '2048' }, { size: 2048 }],
    [{ size: 'big' }, { size: 0 }],
    [{ size: Infinity }, { size: 0 }],
    [{ fileName: 3 }, { fileName: 'file' }],
    [{ uploadedBy: 'x' }, { uploadedBy: null }],
    [
      { uploadedBy: { id: 4, avatar: 12 } },
      { uploadedBy: { id: '4', name: '', avatar: 12, isAgentPersona: false } },
    ],
  ])('%j', (raw, want) => expect(normalizeAttachment(raw)).toMatchObject(want));
});

describe('normalizeIssue', () => {
  it.each([
    [{}, { projectId: null, type: 'OTHER', severity: 'MEDIUM', status: 'OPEN', updateRevision: 0 }],
    [{ projectId: 12 }, { projectId: '12' }],
    [{ projectId: null }, { projectId: null }],
    [{ reporter: { id: 5, name: 'N' } }, { reporter: null }],
    [
      { owner: { id: 'u', avatar: 3 } },
      { owner: { id: 'u', name: '', avatar: null, isAgentPersona: false } },
    ],
    [
      { project: { name: 'P' }, type: 'BUDGET', status: 'WONT_FIX' },
      { projectName: 'P', type: 'BUDGET', status: 'WONT_FIX' },
    ],
    [{ updateRevision: '3' }, { updateRevision: 0 }],
  ])('%j', (raw, want) => expect(normalizeIssue(raw)).toMatchObject(want));
});

describe('normalizeIdea and its feedback', () => {
  it('gives every default for an absent idea', () => {
    expect(normalizeIdea(undefined)).toMatchObject({
      id: '',
      title: '',
      status: 'NEW',
      visibility: 'PRIVATE',
      recommendedRoute: null,
      aiFeedback: null,
      updateRevision: 0,
      createdAt: '',
    });
  });

  it.each([
    [{ visibility: 'PUBLIC' }, { visibility: 'PRIVATE' }],
    [{ visibility: 'ORG' }, { visibility: 'ORG' }],
    [{ aiRecommendedRoute: 'proposal' }, { recommendedRoute: 'proposal' }],
    [{ aiRecommendedRoute: 'Task' }, { recommendedRoute: null }],
    [
      { status: 'PROMOTED', project: { name: 'P' } },
      { status: 'PROMOTED', projectName: 'P' },
    ],
  ])('%j', (raw, want) => expect(normalizeIdea(raw)).toMatchObject(want));

  it.each([null, '', 'not json', '[1,2]', '"text"', 'null'])('no feedback from %j', (text) => {
    expect(parseIdeaFeedback(text)).toBeNull();
  });

  it('reads a feedback document', () => {
    const doc = JSON.stringify({
      critique: 'Good',
      questions: ['Why?', 3],
      recommendedRoute: 'park',
      routeReason: 'Later',
      nextStep: 'Ask',
    });
    expect(parseIdeaFeedback(doc)).toEqual({
      critique: 'Good',
      questions: ['Why?'],
      recommendedRoute: 'park',
      routeReason: 'Later',
      nextStep: 'Ask',
    });
    expect(parseIdeaFeedback('{}')).toEqual({
      critique: '',
      questions: [],
      recommendedRoute: null,
      routeReason: '',
    });
  });
});

describe('normalizeCompanionNotification and OrgIdentity', () => {
  it('turns empty texts into null and reads only exact true', () => {
    expect(
      normalizeCompanionNotification({
        id: 2,
        body: '',
        kind: 'mention',
        read: 'true',
        taskId: '',
      }),
    ).toMatchObject({ id: '2', body: null, kind: 'mention', read: false, taskId: null });
  });

  it.each([
    [{}, { id: '', name: '', logo: null, currentUser: null }],
    [{ logo: '' }, { logo: null }],
    [
      { id: 1, name: 'Acme', logo: '/logo.png', currentUser: { id: 5, email: 'a@b' } },
      {
        id: '1',
        name: 'Acme',
        logo: '/logo.png',
        currentUser: { id: '5', name: '', email: 'a@b' },
      },
    ],
  ])('%j', (raw, want) => expect(normalizeOrgIdentity(raw)).toMatchObject(want));
});

describe('enumerations', () => {
  it.each([
    [TaskStatuses, 'nope', 'To do'],
    [TaskStatuses, 'IN_PROGRESS', 'In progress'],
    [TaskPriorities, undefined, 'Medium'],
    [IssueStatuses, 'WONT_FIX', "Won't fix"],
    [OwnerScopes, 'team', 'Mine'],
  ])('label of %#', (enumeration, value, label) => {
    expect(enumeration.label(value)).toBe(label);
  });

  it.each([
    ['OPEN', ['INVESTIGATING', 'DEFERRED', 'WONT_FIX']],
    ['RESOLVED', ['CLOSED', 'INVESTIGATING']],
    ['CLOSED', []],
    ['bogus', []],
  ])('issue transitions from %s', (from, to) => expect(issueTransitions(from)).toEqual(to));

  it.each([
    ['NEW', ['EXPLORING', 'PARKED', 'DROPPED']],
    ['PARKED', ['NEW', 'EXPLORING', 'DROPPED']],
    ['PROMOTED', []],
  ])('idea transitions from %s', (from, to) => expect(ideaTransitions(from)).toEqual(to));
});
