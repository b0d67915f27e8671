import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { SessionDeps } from '../core/session';
import type { SignInResult } from '../core/signIn';
import { TRACK_EVENT } from '../core/track';
import { createQueryClient } from './App';
import type { CompanionHost } from '../shared/CompanionHost';
import { CompanionHostProvider } from '../shared/CompanionHost';
import { RootGate } from './RootGate';
import { TitleBar } from './TitleBar';
import { platformTexts } from '../core/platform';

function makeHost(): CompanionHost & { opened: string[] } {
  const opened: string[] = [];
  return {
    opened,
    openExternal: (url) => opened.push(url),
    copyText: async () => {},
    appBaseUrl: 'http://localhost:3001',
    hasHardwareKeyboard: true,
    nativeDatePicker: true,
  };
}

function renderGate(runFlow: SessionDeps['runFlow'], active: string | null = null) {
  const host = makeHost();
  const cancelFlow = vi.fn(async () => {});
  const deps: SessionDeps = {
    invoke: (async (command: string) =>
      command === 'get_active_org' ? active : null) as SessionDeps['invoke'],
    runFlow,
    cancelFlow,
    clearLocalData: () => {},
    now: () => Date.now(),
    log: { debug: () => {}, error: () => {} },
  };
  const makeDeps = () => deps;
  render(
    <CompanionHostProvider host={host}>
      <QueryClientProvider client={createQueryClient()}>
        <RootGate makeDeps={makeDeps} />
      </QueryClientProvider>
    </CompanionHostProvider>,
  );
  return { host, cancelFlow };
}

describe('root gate and sign-in screen', () => {
  it('shows Loading… and then the sign-in screen with its texts', async () => {
    const { host } = renderGate(vi.fn());
    expect(screen.getByRole('status')).toHaveTextContent('Loading…');
    expect(await screen.findByRole('heading', { name: 'Brevora Tasks' })).toBeInTheDocument();
    expect(
      screen.getByText('Your tasks and your agents, always a click away.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Create an account' })).toBeEnabled();
    expect(
      screen.getByText(
        'Either opens your browser, so your password is only ever typed on localhost:3001.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();

    const events: unknown[] = [];
    const onTrack = (e: Event) => events.push((e as CustomEvent).detail.event);
    window.addEventListener(TRACK_EVENT, onTrack);
    const pricing = screen.getByRole('button', { name: 'See pricing' });
    expect(pricing).toHaveAttribute('title', 'Opens localhost:3001/pricing in your browser');
    await userEvent.click(pricing);
    window.removeEventListener(TRACK_EVENT, onTrack);
    expect(events).toEqual(['pricing_opened']);
    expect(host.opened).toEqual(['http://localhost:3001/pricing']);
  });

  it('waits for the browser, cancels quietly, and shows a later error until the next attempt', async () => {
    const attempts: ((err: unknown) => void)[] = [];
    const flow = vi.fn(() => new Promise<SignInResult>((_, reject) => attempts.push(reject)));
    const { cancelFlow } = renderGate(flow);
    await userEvent.click(await screen.findByRole('button', { name: 'Sign in' }));

    expect(screen.getByRole('button', { name: 'Waiting for your browser…' })).toBeDisabled();
    expect(
      screen.getByText(
        'Finish signing in in the browser window that just opened. You can cancel and try again at any time.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Create an account' })).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'See pricing' })).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(cancelFlow).toHaveBeenCalled();
    attempts[0]!('SIGN_IN_CANCELLED');
    expect(await screen.findByRole('button', { name: 'Sign in' })).toBeEnabled();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Create an account' }));
    expect(flow).toHaveBeenLastCalledWith('signup');
    attempts[1]!(new Error('Sign-in failed a security check (state mismatch).'));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Sign-in failed a security check (state mismatch).',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});

describe('title bar', () => {
  it('draws no title row under the system frame on Linux, and asks the window nothing', () => {
    const call = vi.fn(async () => false);
    const { container } = render(<TitleBar texts={platformTexts('linux')} call={call as never} />);
    expect(container).toBeEmptyDOMElement();
    expect(call).not.toHaveBeenCalled();
  });

  it('shows the mark and name without buttons on macOS, clear of its window buttons', () => {
    const call = vi.fn(async () => false) as never;
    render(<TitleBar texts={platformTexts('macos')} call={call} />);
    expect(screen.getByText('Brevora Tasks')).toBeInTheDocument();
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
    expect(screen.getByRole('banner')).toHaveStyle({ paddingLeft: '78px' });
  });

  it('has window buttons on Windows that follow the maximised state, ignoring failures', async () => {
    let maximized = true;
    const calls: string[] = [];
    const call = (async (command: string) => {
      calls.push(command);
      if (command === 'window.is_maximized') return maximized;
      throw 'window gone';
    }) as never;
    render(<TitleBar texts={platformTexts('windows')} call={call} />);
    expect(await screen.findByRole('button', { name: 'Restore' })).toBeInTheDocument();
    maximized = false;
    window.dispatchEvent(new Event('resize'));
    await userEvent.click(await screen.findByRole('button', { name: 'Maximize' }));
    await userEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(calls).toEqual(
      expect.arrayContaining(['window.toggle_maximize', 'window.minimize', 'window.close']),
    );
  });
});
