import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { followWindowFocus } from './windowFocus';

describe('followWindowFocus', () => {
  it('refetches stale queries when the window gets the focus back, not before', async () => {
    const stop = followWindowFocus();
    const client = new QueryClient();
    client.mount();
    const fetchTasks = vi.fn(async () => 'tasks');
    const observer = new QueryObserver(client, {
      queryKey: ['tasks'],
      queryFn: fetchTasks,
      staleTime: 0,
      refetchOnWindowFocus: true,
    });
    const unsubscribe = observer.subscribe(() => {});
    await waitFor(() => expect(fetchTasks).toHaveBeenCalledTimes(1));

    window.dispatchEvent(new Event('blur'));
    await new Promise((r) => setTimeout(r, 20));
    expect(fetchTasks).toHaveBeenCalledTimes(1);

    window.dispatchEvent(new Event('focus'));
    await waitFor(() => expect(fetchTasks).toHaveBeenCalledTimes(2));

    unsubscribe();
    client.unmount();
    stop();
  });
});
