import { describe, expect, it } from 'vitest';
import { checkAgentAlerts, type AlertSettings } from './agentAlerts';
import { isQuietHour } from './quietHours';
import { normalizeTask, type Task } from './records';

describe('quiet hours', () => {
  it.each([
    [22, 8, [22, 23, 0, 7], [8, 21]],
    [9, 17, [9, 16], [17, 8]],
    [8, 8, [], [8, 0, 23]],
  ])('from %i to %i', (start, end, quiet, loud) => {
    for (const h of quiet) expect(isQuietHour(h, start, end), `hour ${h}`).toBe(true);
    for (const h of loud) expect(isQuietHour(h, start, end), `hour ${h}`).toBe(false);
  });
});

const ON: AlertSettings = { agentAlertsEnabled: true, quietHoursStart: 22, quietHoursEnd: 8 };
const blocked = (id: string, assignee?: string) =>
  normalizeTask({
    id,
    title: `Ship ${id}`,
    status: 'BLOCKED',
    ...(assignee ? { assignee: { id: `a-${assignee}`, name: assignee } } : {}),
  });
const running = (id: string) => normalizeTask({ id, title: id, status: 'IN_PROGRESS' });

/** Runs checks in turn; returns the bodies sent (null for none). */
function run(steps: [Task[], number, AlertSettings?][]): (string | null)[] {
  let memory = new Set<string>();
  return steps.map(([tasks, hour, settings]) => {
    const check = checkAgentAlerts(tasks, memory, settings ?? ON, hour);
    memory = check.memory;
    if (check.message) expect(check.message.title).toBe('An agent needs you');
    if (check.message) expect(check.message.target).toEqual({ open: 'agents' });
    return check.message?.body ?? null;
  });
}

describe('blocked-agent alerts', () => {
  it('alerts once for what is already blocked, then once per newly blocked task', () => {
    expect(
      run([
        [[blocked('a', 'Ada')], 10],
        [[blocked('a', 'Ada')], 10],
        [[blocked('a', 'Ada'), blocked('b')], 11],
      ]),
    ).toEqual(['Ada is blocked on "Ship a"', null, 'An agent is blocked on "Ship b"']);
  });

  it('names the count when two become blocked between checks', () => {
    expect(
      run([
        [[], 10],
        [[blocked('a'), blocked('b'), running('c')], 10],
      ]),
    ).toEqual([null, '2 delegated tasks are blocked and need you']);
  });

  it('stays silent in quiet hours, also after they end, for the same blocked spell', () => {
    expect(
      run([
        [[blocked('a')], 23],
        [[blocked('a')], 8],
      ]),
    ).toEqual([null, null]);
  });

  it('alerts again when a task leaves BLOCKED and comes back', () => {
    expect(
      run([
        [[blocked('a')], 10],
        [[running('a')], 10],
        [[blocked('a')], 10],
      ]),
    ).toEqual(['An agent is blocked on "Ship a"', null, 'An agent is blocked on "Ship a"']);
  });

  it('advances the memory while alerts are off', () => {
    const off = { ...ON, agentAlertsEnabled: false };
    expect(
      run([
        [[blocked('a')], 10, off],
        [[blocked('a')], 10],
      ]),
    ).toEqual([null, null]);
  });
});
