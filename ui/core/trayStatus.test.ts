// @vitest-environment node
import {
  agentStateOf,
  shouldSendTray,
  trayStatus,
  ZERO_TRAY_STATUS,
  type AgentState,
  type TraySignals,
} from './trayStatus';

describe('trayStatus', () => {
  it.each([
    [12, 3, 'working', true, '3', 'Brevora Tasks · 12 open (3 overdue) · agents working'],
    [4, 0, 'needs-you', true, '!', 'Brevora Tasks · 4 open · an agent needs you'],
    [1, 1, 'idle', true, '1', 'Brevora Tasks · 1 open (1 overdue)'],
    [0, 0, 'idle', false, '', 'Brevora Tasks · tasks unavailable'],
    [0, 0, 'idle', true, '', 'Brevora Tasks · all caught up'],
    [0, 0, 'needs-you', true, '!', 'Brevora Tasks · all caught up · an agent needs you'],
    [5, 0, 'idle', true, '5', 'Brevora Tasks · 5 open'],
    [5, 2, 'idle', true, '2', 'Brevora Tasks · 5 open (2 overdue)'],
    [7, 2, 'needs-you', false, '!', 'Brevora Tasks · tasks unavailable · an agent needs you'],
    [7, 2, 'working', false, '', 'Brevora Tasks · tasks unavailable · agents working'],
  ] as const)(
    '%i open, %i overdue, %s, available %s',
    (open, overdue, agent, available, title, tooltip) => {
      expect(
        trayStatus({
          openCount: open,
          overdueCount: overdue,
          agentState: agent,
          tasksAvailable: available,
        }),
      ).toEqual({ title, tooltip });
    },
  );

  it('zero status is an empty title and all caught up', () => {
    expect(ZERO_TRAY_STATUS).toEqual({ title: '', tooltip: 'Brevora Tasks · all caught up' });
  });
});

describe('agentStateOf', () => {
  it.each([
    [[], 'idle'],
    [['DONE', 'DONE'], 'idle'],
    [['DONE', 'REVIEW'], 'working'],
    [['TODO'], 'working'],
    [['IN_PROGRESS', 'BLOCKED', 'DONE'], 'needs-you'],
  ] as const)('%j is %s', (statuses, state) => {
    expect(agentStateOf(statuses.map((status) => ({ status })))).toBe(state as AgentState);
  });
});

describe('shouldSendTray', () => {
  const base: TraySignals = {
    openCount: 3,
    overdueCount: 1,
    agentState: 'idle',
    loading: false,
    offline: false,
    failed: false,
  };

  it('sends nothing during the first load, then the first status', () => {
    expect(shouldSendTray(null, { ...base, loading: true }, true)).toBe(false);
    expect(shouldSendTray(null, base, false)).toBe(true);
  });

  it.each([
    ['open count', { openCount: 4 }],
    ['overdue count', { overdueCount: 0 }],
    ['agent state', { agentState: 'working' as const }],
    ['loading', { loading: true }],
    ['offline', { offline: true }],
    ['failed', { failed: true }],
  ])('sends again when %s changes', (_, change) => {
    expect(shouldSendTray(base, { ...base, ...change }, false)).toBe(true);
  });

  it('sends nothing when nothing changed', () => {
    expect(shouldSendTray(base, { ...base }, false)).toBe(false);
  });
});
