import { afterEach, describe, expect, it, vi } from 'vitest';
import { command, copyText, openUrl } from './commands';

afterEach(() => {
  delete window.__BREVORA_IPC__;
  vi.unstubAllGlobals();
});

describe('shell commands', () => {
  it.each([
    [
      'opening a link',
      () => openUrl('https://app.example/t/1'),
      'opener.open_url',
      { url: 'https://app.example/t/1' },
    ],
    ['copying text', () => copyText('hello'), 'clipboard.write_text', { text: 'hello' }],
    ['a command without arguments', () => command('app.version'), 'app.version', {}],
  ])('%s posts the command and its arguments to the shell', async (_, run, name, args) => {
    window.__BREVORA_IPC__ = { label: 'main', config: {} as never, listen: () => () => {} };
    const fetch = vi.fn(async () => new Response('null', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    await run();
    expect(fetch).toHaveBeenCalledWith(
      `ipc://localhost/${encodeURIComponent(name)}`,
      expect.objectContaining({ method: 'POST', body: JSON.stringify(args) }),
    );
  });

  it('goes through the caller it is given', async () => {
    const call = vi.fn(async () => 'answer' as never);
    await expect(command('set_startup_enabled', { enabled: true }, call)).resolves.toBe('answer');
    expect(call).toHaveBeenCalledWith('set_startup_enabled', { enabled: true });
  });
});
