// The weekly recap: due at the end of the week until dismissed; its figures come from one query
// per week key, fresh for an hour, asked only while due and online.

import { queryOptions, useQuery } from '@tanstack/react-query';
import { useCallback } from 'react';
import { now as clockNow } from '../core/clock';
import { keys } from '../core/queryKeys';
import { refreshSchedule } from '../core/refreshSchedule';
import {
  isRecapDue,
  recapFigures,
  weekKeyOf,
  weekStartOf,
  type RecapFigures,
} from '../core/reminders';
import type { ServiceClient } from '../core/serviceClient';

export const RECAP_MY_LIMIT = 500;
export const RECAP_AGENT_LIMIT = 200;

export function weeklyRecapQueryOptions(
  client: ServiceClient,
  orgId: string,
  today: string,
  now: () => number = clockNow,
) {
  const weekKey = weekKeyOf(today);
  return queryOptions({
    queryKey: keys.weeklyRecap(orgId, weekKey),
    queryFn: async (): Promise<RecapFigures> => {
      const [mine, agents] = await Promise.all([
        client.listMyTasks({ includeDoneSince: weekKey, limit: RECAP_MY_LIMIT }),
        client.listDelegatedToAgents({ includeDoneSince: weekKey, limit: RECAP_AGENT_LIMIT }),
      ]);
      return recapFigures(mine.tasks, agents.tasks, weekStartOf(today), now());
    },
    staleTime: refreshSchedule(undefined).weeklyRecap.staleTime,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
    retry: 0,
  });
}

export interface WeeklyRecap {
  /** The figures to show, or null when no card shows. */
  figures: RecapFigures | null;
  dismiss(): void;
}

export function useWeeklyRecap(
  client: ServiceClient,
  orgId: string,
  today: string,
  offline: boolean,
  lastWeekKey: string | null,
  storeWeekKey: (weekKey: string) => void,
): WeeklyRecap {
  const due = isRecapDue(today, lastWeekKey);
  const query = useQuery({
    ...weeklyRecapQueryOptions(client, orgId, today),
    enabled: due && !offline,
  });
  const figures = due && query.data && query.data.total > 0 ? query.data : null;
  const dismiss = useCallback(() => storeWeekKey(weekKeyOf(today)), [storeWeekKey, today]);
  return { figures, dismiss };
}
