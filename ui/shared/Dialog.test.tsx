import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { ConfirmDialog, type ConfirmRequest } from './Dialog';

function Harness({
  request,
}: {
  request: Omit<ConfirmRequest, 'onConfirm'> & { onConfirm?(): void };
}) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <button type="button">Elsewhere</button>
      {open ? (
        <ConfirmDialog
          request={{ onConfirm: () => {}, ...request }}
          onClose={() => setOpen(false)}
        />
      ) : null}
    </>
  );
}

const MESSAGE = 'Delete "Ship it"? You can restore it from the recycle bin in the web app.';

describe('ConfirmDialog', () => {
  it('is named by its message, focuses Cancel and traps Tab both ways', async () => {
    const user = userEvent.setup();
    render(<Harness request={{ message: MESSAGE, confirmLabel: 'Delete', variant: 'danger' }} />);
    await user.click(screen.getByRole('button', { name: 'Open' }));
    const dialog = screen.getByRole('alertdialog', { name: MESSAGE });
    expect(dialog).toHaveTextContent(MESSAGE);
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveFocus();
    await user.tab();
    expect(screen.getByRole('button', { name: 'Delete' })).toHaveFocus();
    await user.tab();
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByRole('button', { name: 'Delete' })).toHaveFocus();
  });

  it.each([
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    [
      'Cancel',
      async (user: ReturnType<typeof userEvent.setup>) =>
        user.click(screen.getByRole('button', { name: 'Cancel' })),
    ],
    [
      'a press on the backdrop',
      async (user: ReturnType<typeof userEvent.setup>) =>
        user.pointer({
          keys: '[MouseLeft]',
          target: screen.getByRole('alertdialog').parentElement!,
        }),
    ],
  ])('closes on %s without acting and returns focus', async (_, close) => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    render(<Harness request={{ message: 'Sure?', onConfirm }} />);
    const opener = screen.getByRole('button', { name: 'Open' });
    await user.click(opener);
    await close(user);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onConfirm).not.toHaveBeenCalled();
    expect(opener).toHaveFocus();
  });

  it('runs the action once with the default label and closes', async () => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    render(<Harness request={{ message: 'Sure?', onConfirm }} />);
    await user.click(screen.getByRole('button', { name: 'Open' }));
    await user.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('leaves focus alone when the remembered element has left the page', async () => {
    const user = userEvent.setup();
    function Vanishing() {
      const [open, setOpen] = useState(false);
      return (
        <>
          {open ? null : (
            <button type="button" onClick={() => setOpen(true)}>
              Open
            </button>
          )}
          {open ? (
            <ConfirmDialog
              request={{ message: 'Sure?', onConfirm: () => {} }}
              onClose={() => setOpen(false)}
            />
          ) : null}
        </>
      );
    }
    render(<Vanishing />);
    await user.click(screen.getByRole('button', { name: 'Open' }));
    await act(async () => user.keyboard('{Escape}'));
    expect(document.body).toHaveFocus();
  });
});
