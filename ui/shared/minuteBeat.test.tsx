import { act, render, renderHook } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RelativeDate } from './RelativeDate';
import { MINUTE_BEAT_MS } from '../state/minuteBeat';
import { useDayCheck } from '../state/useDayCheck';
import { useDayClock } from '../state/useDayClock';

describe('minute beat', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('wakes the page once a minute for every day clock, day check and relative label', () => {
    let key = '2026-03-01';
    const read = () => key;
    const clocks = [1, 2, 3].map(() => renderHook(() => useDayClock(read)));
    const checks = [1, 2, 3].map(() => renderHook(() => useDayCheck()));
    vi.setSystemTime(Date.parse('2026-03-01T12:00:00Z'));
    const labels = render(
      createElement(
        'div',
        null,
        ['11:59', '11:55', '11:00'].map((t) =>
          createElement(RelativeDate, { key: t, at: `2026-03-01T${t}:00Z` }),
        ),
      ),
    );
    expect(vi.getTimerCount()).toBe(1);

    key = '2026-03-02';
    act(() => vi.advanceTimersByTime(MINUTE_BEAT_MS));
    expect(clocks.map((c) => c.result.current)).toEqual(Array(3).fill('2026-03-02'));
    expect(checks.map((c) => c.result.current)).toEqual([1, 1, 1]);
    const before = labels.container.textContent;
    act(() => vi.advanceTimersByTime(MINUTE_BEAT_MS));
    expect(labels.container.textContent).not.toBe(before);
    expect(checks.map((c) => c.result.current)).toEqual([2, 2, 2]);

    // The beat stops with its last listener and starts again with the next one.
    for (const c of [...clocks, ...checks]) c.unmount();
    expect(vi.getTimerCount()).toBe(1);
    labels.unmount();
    expect(vi.getTimerCount()).toBe(0);
    const again = renderHook(() => useDayCheck());
    act(() => vi.advanceTimersByTime(MINUTE_BEAT_MS));
    expect(again.result.current).toBe(1);
    again.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
