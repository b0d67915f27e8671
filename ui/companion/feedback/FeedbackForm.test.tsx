import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { FeedbackForm, type FeedbackFormProps } from './FeedbackForm';

function setup(props: Partial<FeedbackFormProps> = {}) {
  const onSubmit = vi.fn();
  const onClose = vi.fn();
  const view = render(
    <FeedbackForm
      busy={false}
      sent={false}
      error={null}
      onSubmit={onSubmit}
      onClose={onClose}
      {...props}
    />,
  );
  return { onSubmit, onClose, view };
}

describe('FeedbackForm', () => {
  it('focuses the title and offers the four types', () => {
    setup();
    expect(screen.getByRole('textbox', { name: 'Feedback title' })).toHaveFocus();
    expect(screen.getByRole('heading', { name: 'Send feedback' })).toBeInTheDocument();
    const type = screen.getByRole('combobox', { name: 'Feedback type' });
    expect([...(type as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      'Something is broken',
      'I want something new',
      'This could be better',
      'General feedback',
    ]);
  });

  it('shows each problem only after a try, marks the field and sends nothing', async () => {
    const user = userEvent.setup();
    const { onSubmit } = setup();
    await user.type(screen.getByRole('textbox', { name: 'Feedback title' }), '   ');
    expect(screen.queryByText('Give it a short title.')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Send feedback' }));
    expect(screen.getByText('Give it a short title.')).toBeInTheDocument();
    expect(screen.getByText('Add a little detail so we can act on it.')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Feedback title' })).toHaveAttribute(
      'aria-invalid',
      'true',
    );
    expect(screen.getByRole('textbox', { name: 'Feedback title' })).toHaveAccessibleDescription(
      'Give it a short title.',
    );
    expect(onSubmit).not.toHaveBeenCalled();
    await user.type(screen.getByRole('textbox', { name: 'Feedback title' }), 'Sync stalls');
    expect(screen.queryByText('Give it a short title.')).toBeNull();
  });

  it('submits the trimmed draft with its type', async () => {
    const user = userEvent.setup();
    const { onSubmit } = setup();
    await user.selectOptions(
      screen.getByRole('combobox', { name: 'Feedback type' }),
      'This could be better',
    );
    await user.type(screen.getByRole('textbox', { name: 'Feedback title' }), '  Sync stalls ');
    await user.type(screen.getByRole('textbox', { name: 'Feedback details' }), ' After sleep. ');
    await user.click(screen.getByRole('button', { name: 'Send feedback' }));
    expect(onSubmit).toHaveBeenCalledWith({
      type: 'IMPROVEMENT',
      title: 'Sync stalls',
      description: 'After sleep.',
    });
  });

  it('while busy reads "Sending…" with Cancel disabled; shows an error; thanks once sent', async () => {
    const { view, onClose } = setup({ busy: true });
    expect(screen.getByRole('button', { name: 'Sending…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    view.rerender(
      <FeedbackForm
        busy={false}
        sent={false}
        error="Connection error. Please check your network and try again."
        onSubmit={() => {}}
        onClose={onClose}
      />,
    );
    expect(screen.getByRole('alert')).toHaveTextContent('Connection error.');
    view.rerender(
      <FeedbackForm busy={false} sent error={null} onSubmit={() => {}} onClose={onClose} />,
    );
    expect(screen.getByText('Thanks, that reached us.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(onClose).toHaveBeenCalled();
  });
});
