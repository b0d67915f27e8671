import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ERROR_LOG_KEY, readErrorLog } from '../../core/errorLog';
import { CrashBoundary } from './CrashBoundary';

function Broken(): never {
  throw new TypeError('cannot read "title" of undefined');
}

function renderCrash(compact: boolean, call = vi.fn(async () => null)) {
  // React reports the caught error on the console; keep the output readable.
  vi.spyOn(console, 'error').mockImplementation(() => {});
  render(
    <CrashBoundary compact={compact} call={call as never}>
      <Broken />
    </CrashBoundary>,
  );
  return call;
}

function stubClipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  Reflect.deleteProperty(navigator, 'clipboard');
  vi.restoreAllMocks();
});

describe('CrashBoundary', () => {
  it('records the render error with its component stack and shows the full form', () => {
    renderCrash(false);
    expect(screen.getByRole('heading', { name: 'Brevora Tasks hit an error' })).toBeInTheDocument();
    expect(
      screen.getByText(/If reloading does not help, quit from the tray icon/),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reload' })).toBeInTheDocument();
    const [entry] = readErrorLog();
    expect(entry).toMatchObject({
      kind: 'render',
      message: 'TypeError: cannot read "title" of undefined',
    });
    expect(entry!.stack).toMatch(/at Broken/);
    const details = screen.getByLabelText('Error details').textContent!;
    expect(details.startsWith('TypeError: cannot read "title" of undefined\n')).toBe(true);
    expect(details).toMatch(/at Broken/);
  });

  it('leaves the hint out in the compact form', () => {
    renderCrash(true);
    expect(screen.queryByText(/If reloading does not help/)).toBeNull();
  });

  it('copies the whole log and then reads "Copied"', async () => {
    localStorage.setItem(
      ERROR_LOG_KEY,
      JSON.stringify([{ at: '2026-12-15T08:00:00.000Z', kind: 'error', message: 'Earlier' }]),
    );
    const writeText = vi.fn(async (_text: string) => {});
    stubClipboard(writeText);
    renderCrash(false);
    await userEvent.click(screen.getByRole('button', { name: 'Copy details' }));
    expect(await screen.findByRole('button', { name: 'Copied' })).toBeInTheDocument();
    const text = writeText.mock.calls[0]![0];
    expect(text).toMatch(/^\[.+\] \(render\) TypeError: cannot read "title" of undefined\n/);
    expect(text).toMatch(/\n\n\[2026-12-15T08:00:00\.000Z\] \(error\) Earlier$/);
  });

  it.each([
    [
      'the web view refuses, the shell copies',
      async () => Promise.reject(new Error('denied')),
      true,
      'Copied',
    ],
    [
      'neither accepts the text',
      async () => Promise.reject(new Error('denied')),
      false,
      'Copy details',
    ],
  ])('%s', async (_n, writeText, shellAccepts, label) => {
    stubClipboard(writeText);
    const call = vi.fn(async () => (shellAccepts ? null : Promise.reject('no clipboard')));
    renderCrash(false, call);
    await userEvent.click(screen.getByRole('button', { name: 'Copy details' }));
    await Promise.resolve();
    expect(call).toHaveBeenCalledWith('clipboard.write_text', {
      text: expect.stringContaining('(render)'),
    });
    expect(await screen.findByRole('button', { name: label })).toBeInTheDocument();
  });
});
