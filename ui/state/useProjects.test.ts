import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { normalizeProject } from '../core/records';
import type { ServiceClient } from '../core/serviceClient';
import { httpError } from '../core/serviceError';
import { useDayClock } from './useDayClock';
import { useProjects } from './useProjects';

describe('project list holder', () => {
  it('offers the open projects and all of them, after one retry', async () => {
    const all = [
      normalizeProject({ id: 'a', name: 'A', status: 'ACTIVE' }),
      normalizeProject({ id: 'b', name: 'B', status: 'COMPLETED' }),
      normalizeProject({ id: 'c', name: 'C', status: 'CANCELLED' }),
    ];
    const listProjects = vi
      .fn()
      .mockRejectedValueOnce(httpError(503, ''))
      .mockResolvedValue({ projects: all, total: 3 });
    const queryClient = new QueryClient({
      defaultOptions: { queries: { retry: false, retryDelay: 1 } },
    });
    const wrapper = ({ children }: { children: ReactNode }) =>
      createElement(QueryClientProvider, { client: queryClient }, children);
    const { result } = renderHook(
      () => useProjects('org_1', { listProjects } as unknown as ServiceClient),
      { wrapper },
    );
    await waitFor(() => expect(result.current.allProjects).toHaveLength(3), { timeout: 5_000 });
    expect(result.current.projects.map((p) => p.id)).toEqual(['a']);
    expect(listProjects).toHaveBeenCalledTimes(2);
  });
});

describe('day clock', () => {
  it('re-reads the key on visibility changes and changes only with the key', () => {
    let key = '2026-03-01';
    const read = () => key;
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useDayClock(read);
    });
    const before = renders;
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    expect(renders).toBe(before);
    key = '2026-03-02';
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    expect(result.current).toBe('2026-03-02');
  });
});
