import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, render, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { keys } from '../core/queryKeys';
import type { HotkeyProblem } from '../core/settingsView';
import { useHotkeyProblem } from './useHotkeyProblem';
import { useTrayStatus, type TrayStoreView } from './useTrayStatus';

const store = (over: Partial<TrayStoreView> & { overdue?: number } = {}): TrayStoreView => ({
  openTotal: 5,
  loading: false,
  offline: false,
  failed: false,
  ...over,
  grouped: { overdue: Array.from({ length: over.overdue ?? 0 }) },
});

function Probe({ s, invoke }: { s: TrayStoreView; invoke: never }) {
  useTrayStatus('org-1', s, invoke);
  return null;
}

function setup(initial: TrayStoreView) {
  const client = new QueryClient();
  const invoke = vi.fn(async () => null);
  const wrap = (node: ReactNode) => (
    <QueryClientProvider client={client}>{node}</QueryClientProvider>
  );
  const view = render(wrap(<Probe s={initial} invoke={invoke as never} />));
  const sent = () => invoke.mock.calls.map((c) => (c as unknown[])[1]);
  return {
    client,
    sent,
    invoke,
    rerender: (s: TrayStoreView) => view.rerender(wrap(<Probe s={s} invoke={invoke as never} />)),
    unmount: view.unmount,
  };
}

describe('useTrayStatus', () => {
  it('sends nothing during the first load, then once per change', () => {
    const t = setup(store({ loading: true, openTotal: 0 }));
    expect(t.invoke).not.toHaveBeenCalled();
    t.rerender(store({ overdue: 2 }));
    t.rerender(store({ overdue: 2 }));
    expect(t.sent()).toEqual([{ title: '2', tooltip: 'Brevora Tasks · 5 open (2 overdue)' }]);
    t.rerender(store({ overdue: 1, openTotal: 4 }));
    expect(t.sent().at(-1)).toEqual({ title: '1', tooltip: 'Brevora Tasks · 4 open (1 overdue)' });
    expect(t.invoke).toHaveBeenCalledTimes(2);
    expect(t.invoke).toHaveBeenCalledWith('update_tray', expect.anything());
  });

  it('follows the delegated tasks kept under their key', async () => {
    const t = setup(store());
    act(() => {
      t.client.setQueryData(keys.delegated('org-1'), { tasks: [{ status: 'BLOCKED' }], total: 1 });
    });
    await waitFor(() =>
      expect(t.sent().at(-1)).toEqual({
        title: '!',
        tooltip: 'Brevora Tasks · 5 open · an agent needs you',
      }),
    );
    act(() => {
      t.client.setQueryData(keys.delegated('org-1'), [{ status: 'IN_PROGRESS' }]);
    });
    await waitFor(() =>
      expect(t.sent().at(-1)).toEqual({
        title: '5',
        tooltip: 'Brevora Tasks · 5 open · agents working',
      }),
    );
  });

  it('a failed list without a cache shows unavailable; offline with a cache shows counts', () => {
    const t = setup(store({ failed: true }));
    expect(t.sent().at(-1)).toEqual({ title: '', tooltip: 'Brevora Tasks · tasks unavailable' });
    t.rerender(store({ failed: true, offline: true }));
    expect(t.sent().at(-1)).toEqual({ title: '5', tooltip: 'Brevora Tasks · 5 open' });
  });

  it('sends the zero status when the window goes away, and swallows failures', async () => {
    const t = setup(store());
    t.invoke.mockRejectedValue('update_tray: not running inside the desktop shell');
    t.unmount();
    expect(t.sent().at(-1)).toEqual({ title: '', tooltip: 'Brevora Tasks · all caught up' });
  });
});

function HotkeyProbe(props: {
  invoke: never;
  listen: never;
  out: { value?: HotkeyProblem | null };
}) {
  props.out.value = useHotkeyProblem(props.invoke, props.listen);
  return null;
}

describe('useHotkeyProblem', () => {
  it('keeps the status answer and every event payload with its reason, never clearing', async () => {
    let emit: (p: unknown) => void = () => {};
    const listen = vi.fn((_: string, h: (p: unknown) => void) => ((emit = h), () => {}));
    const out: { value?: HotkeyProblem | null } = {};
    render(
      <HotkeyProbe
        invoke={
          (async () => ({ accelerator: 'CmdOrCtrl+Shift+Space', reason: 'no-portal' })) as never
        }
        listen={listen as never}
        out={out}
      />,
    );
    await act(async () => {});
    expect(out.value).toEqual({ accelerator: 'CmdOrCtrl+Shift+Space', reason: 'no-portal' });
    expect(listen).toHaveBeenCalledWith('hotkey-unavailable', expect.any(Function));
    act(() => emit({ accelerator: 'CmdOrCtrl+Shift+Space', reason: 'revoked' }));
    expect(out.value).toEqual({ accelerator: 'CmdOrCtrl+Shift+Space', reason: 'revoked' });
    act(() => emit(null));
    expect(out.value).toEqual({ accelerator: 'CmdOrCtrl+Shift+Space', reason: 'revoked' });
  });

  it('a failed status call means no problem', async () => {
    const out: { value?: string | null } = {};
    render(
      <HotkeyProbe
        invoke={(() => Promise.reject('hotkey state unavailable')) as never}
        listen={(() => () => {}) as never}
        out={out}
      />,
    );
    await act(async () => {});
    expect(out.value).toBeNull();
  });
});
