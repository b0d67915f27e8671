// The real task store in a test: its own query client and memory storage around the hook, over a
// service client the test supplies.

import { QueryClient, QueryClientProvider, type DefaultOptions } from '@tanstack/react-query';
import { renderHook } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import type { StoredToken } from '../../core/records';
import type { ServiceClient } from '../../core/serviceClient';
import { memoryStorage } from '../../core/testing/memoryStorage';
import { useTaskStore } from '../useTaskStore';

export const SESSION: StoredToken = {
  access_token: 'at',
  expires_at: Date.now() + 3_600_000,
  org_id: 'org_1',
  org_name: 'N',
  user_id: 'u',
  email: '',
  client_id: 'c',
};

export interface TaskStoreOptions {
  /** What web storage holds before the store starts. */
  stored?: Record<string, string>;
  /** Added to the query client's defaults (which turn retries off). */
  queries?: DefaultOptions['queries'];
}

/** Renders the task store of `SESSION` over `client`; the storage is returned beside it. */
export function renderTaskStore(client: ServiceClient, options: TaskStoreOptions = {}) {
  const storage = memoryStorage(options.stored);
  const queryClient = new QueryClient({
    defaultOptions: { queries: { retry: false, ...options.queries } },
  });
  const wrapper = ({ children }: { children: ReactNode }) =>
    createElement(QueryClientProvider, { client: queryClient }, children);
  const view = renderHook(() => useTaskStore(SESSION, 60, client, { storage }), { wrapper });
  return { ...view, storage };
}
