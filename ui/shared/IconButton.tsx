import type { MouseEvent } from 'react';
import type { LineIcon } from './lineIcons';

/**
 * A button drawn as a line icon. Its label is both its accessible name and its tooltip; a
 * separate tooltip only where the tooltip is worded apart from the name ("Copied" beside
 * "Link copied").
 */
export function IconButton({
  label,
  tooltip = label,
  icon: Icon,
  size = 'regular',
  className,
  disabled,
  onClick,
}: {
  label: string;
  tooltip?: string;
  icon: LineIcon;
  /** 28 px, or 22 px beside a field or in a card's corner. */
  size?: 'regular' | 'small';
  className?: string;
  disabled?: boolean;
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
}) {
  const classes = ['icon-button', size === 'small' ? 'icon-button-small' : '', className ?? ''];
  return (
    <button
      type="button"
      className={classes.filter(Boolean).join(' ')}
      aria-label={label}
      title={tooltip}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={size === 'small' ? 14 : 16} />
    </button>
  );
}
