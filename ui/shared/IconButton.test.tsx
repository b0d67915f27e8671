import { fireEvent, render, screen } from '@testing-library/react';
import { IconButton } from './IconButton';
import { CloseIcon } from './lineIcons';

describe('icon button', () => {
  it.each<[string, { tooltip?: string; size?: 'regular' | 'small' }, string, string, string]>([
    ['the label is the tooltip', {}, 'Dismiss', 'icon-button', '16'],
    ['a tooltip worded apart keeps the name', { tooltip: 'Remove' }, 'Remove', 'icon-button', '16'],
    ['small', { size: 'small' }, 'Dismiss', 'icon-button icon-button-small', '14'],
  ])('%s', (_, props, title, className, iconSize) => {
    const onClick = vi.fn();
    render(<IconButton label="Dismiss" icon={CloseIcon} onClick={onClick} {...props} />);
    const button = screen.getByRole('button', { name: 'Dismiss' });
    expect(button).toHaveAttribute('title', title);
    expect(button).toHaveAttribute('type', 'button');
    expect(button.className).toBe(className);
    const icon = button.querySelector('svg');
    expect(icon).toHaveAttribute('aria-hidden', 'true');
    expect(icon).toHaveAttribute('width', iconSize);
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it('keeps its own class and is not pressed while disabled', () => {
    const onClick = vi.fn();
    render(
      <IconButton
        label="Close"
        icon={CloseIcon}
        className="viewer-close"
        disabled
        onClick={onClick}
      />,
    );
    const button = screen.getByRole('button', { name: 'Close' });
    expect(button).toHaveClass('icon-button', 'viewer-close');
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });
});
