import { render, screen } from '@testing-library/react';
import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { App, createQueryClient } from './App';
import { useCompanionHost, type CompanionHost } from '../shared/CompanionHost';
import { windowKind } from './windowKind';

const host: CompanionHost = {
  openExternal: () => {},
  copyText: async () => {},
  appBaseUrl: 'http://localhost:3001',
  hasHardwareKeyboard: true,
  nativeDatePicker: true,
};

describe('entry', () => {
  it.each([
    ['quickadd', 'quickadd'],
    ['main', 'main'],
    ['QuickAdd', 'main'],
    ['', 'main'],
    [undefined, 'main'],
  ])('label %s selects the %s window', (label, kind) => {
    expect(windowKind(label)).toBe(kind);
  });

  it('renders the gate in the main window and the quick-add root in the other', async () => {
    const { unmount } = render(<App kind="main" host={host} queryClient={createQueryClient()} />);
    expect(screen.getByRole('status')).toHaveTextContent('Loading…');
    unmount();
    render(<App kind="quickadd" host={host} queryClient={createQueryClient()} />);
    expect(await screen.findByRole('main', { name: 'Quick add' })).toBeInTheDocument();
    // No gate: its title bar names the app.
    expect(screen.queryByText('Brevora Tasks')).not.toBeInTheDocument();
  });

  it('fails the host lookup without a provider', () => {
    expect(() => renderHook(() => useCompanionHost())).toThrow(
      'useCompanionHost: no CompanionHostProvider above this component',
    );
  });
});
