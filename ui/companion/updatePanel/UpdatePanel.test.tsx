import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { DownloadEvent } from '../../core/updatePanel';
import type { PendingUpdate } from '../../state/updaterChannel';
import { UpdatePanel } from './UpdatePanel';

/** An update whose download the test drives by hand. */
function controlledUpdate(version: string) {
  let emit: (e: DownloadEvent) => void = () => {};
  let settle: { resolve(): void; reject(err: unknown): void } | null = null;
  const update: PendingUpdate = {
    version,
    downloadAndInstall: vi.fn(
      (onEvent) =>
        new Promise<void>((resolve, reject) => {
          emit = onEvent;
          settle = { resolve, reject };
        }),
    ),
  };
  return {
    update,
    emit: (e: DownloadEvent) => act(() => emit(e)),
    finish: () => act(async () => settle!.resolve()),
    fail: (err: unknown) => act(async () => settle!.reject(err)),
  };
}

const status = () => screen.getByRole('status');

describe('UpdatePanel', () => {
  it('checks, installs with the percentage and the bar, then says it restarts', async () => {
    const user = userEvent.setup();
    const c = controlledUpdate('0.3.6');
    const load = vi.fn(async () => ({ checkForUpdate: async () => c.update }));
    render(<UpdatePanel load={load} />);
    expect(status()).toHaveTextContent('Brevora Tasks can update itself.');
    expect(load).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(status()).toHaveTextContent('Version 0.3.6 is available.');
    const install = screen.getByRole('button', { name: 'Install and restart' });
    await user.click(install);
    await user.click(install);
    expect(c.update.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(status()).toHaveTextContent('Downloading version 0.3.6...');
    expect(screen.getByRole('button', { name: 'Checking...' })).toBeDisabled();
    expect(screen.queryByRole('progressbar')).toBeNull();

    c.emit({ event: 'Started', data: { contentLength: 1000 } });
    c.emit({ event: 'Progress', data: { chunkLength: 420 } });
    expect(status()).toHaveTextContent('Downloading version 0.3.6, 42%');
    expect(screen.getByRole('progressbar', { name: 'Updates' })).toHaveAttribute('value', '42');
    c.emit({ event: 'Finished' });
    await c.finish();
    expect(status()).toHaveTextContent('Installing. Brevora Tasks will restart itself.');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('without a length reads "Downloading version…" with no bar until it installs', async () => {
    const user = userEvent.setup();
    const c = controlledUpdate('0.4.0');
    render(<UpdatePanel load={async () => ({ checkForUpdate: async () => c.update })} />);
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    await user.click(screen.getByRole('button', { name: 'Install and restart' }));
    c.emit({ event: 'Started', data: {} });
    c.emit({ event: 'Progress', data: { chunkLength: 4096 } });
    expect(status()).toHaveTextContent('Downloading version 0.4.0...');
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('says when the version is the latest, and classifies a failed loading or check', async () => {
    const user = userEvent.setup();
    const check = vi
      .fn<() => Promise<PendingUpdate | null>>()
      .mockResolvedValueOnce(null)
      .mockRejectedValueOnce('error sending request for url (http://localhost:3001/x)');
    const load = vi
      .fn()
      .mockRejectedValueOnce(new Error('Importing a module script failed.'))
      .mockResolvedValue({ checkForUpdate: check });
    render(<UpdatePanel load={load} />);
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(status()).toHaveTextContent('Update failed: Importing a module script failed.');
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    expect(status()).toHaveTextContent('You are on the latest version.');
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(status()).toHaveTextContent(
      'Could not reach the update server. Check your connection and try again.',
    );
  });

  it('a failed install shows the signature message; trying again checks afresh', async () => {
    const user = userEvent.setup();
    const c = controlledUpdate('0.3.6');
    const checkForUpdate = vi.fn(async () => c.update);
    render(<UpdatePanel load={async () => ({ checkForUpdate })} />);
    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    await user.click(screen.getByRole('button', { name: 'Install and restart' }));
    await c.fail('The signature verification failed');
    expect(status()).toHaveTextContent(
      'This update failed its signature check and was not installed. Please report this.',
    );
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    expect(checkForUpdate).toHaveBeenCalledTimes(2);
    expect(status()).toHaveTextContent('Version 0.3.6 is available.');
  });

  it('a copy the package manager installed checks and shows the version, never installs', async () => {
    const user = userEvent.setup();
    const c = controlledUpdate('0.3.6');
    const load = vi.fn(async () => ({ checkForUpdate: async () => c.update }));
    render(<UpdatePanel load={load} installKind={async () => 'package'} />);
    const managed = "Updates for this copy come through your system's software updates.";
    expect(await screen.findByText(managed)).toBeInTheDocument();
    expect(status()).not.toHaveTextContent('Brevora Tasks can update itself.');
    expect(load).not.toHaveBeenCalled();

    await user.click(screen.getByRole('button', { name: 'Check for updates' }));
    expect(status()).toHaveTextContent(`Version 0.3.6 is available.${managed}`);
    expect(screen.queryByRole('button', { name: 'Install and restart' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeEnabled();
    expect(c.update.downloadAndInstall).not.toHaveBeenCalled();
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('reads as a copy that updates itself when the shell cannot say how it was installed', async () => {
    const installKind = vi.fn(() => Promise.reject(new Error('updater.install_kind: unknown')));
    render(<UpdatePanel installKind={installKind} />);
    await act(async () => {});
    expect(installKind).toHaveBeenCalled();
    expect(status()).toHaveTextContent('Brevora Tasks can update itself.');
  });
});
