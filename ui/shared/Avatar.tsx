// Avatars: a workspace's logo (or the app mark) in a white rounded square, and a person's
// initials in a circle.

import { initialsOf } from '../core/format';
import { AppMark } from './AppMark';
import './avatar.css';

/** The workspace's logo with its name as alternative text; the app mark without a logo. */
export function WorkspaceAvatar({
  name,
  logo,
  size,
}: {
  name: string;
  logo: string | null;
  size: number;
}) {
  return (
    <span
      className="workspace-avatar"
      style={{ width: size, height: size }}
      {...(logo ? {} : { role: 'img', 'aria-label': name, title: name })}
    >
      {logo ? <img src={logo} alt={name} /> : <AppMark size={size - 6} />}
    </span>
  );
}

/** Initials are drawn at 40 % of the avatar's size (as a fraction, so 28 px gives 11.2 px). */
const initialsSize = (size: number) => (size * 2) / 5;

/**
 * A person: their picture when there is one, else their initials in a tinted shape (circles for
 * people, rounded squares for agents). The trimmed name is the accessible name and the tooltip.
 */
export function PersonAvatar({
  name,
  size = 32,
  agent = false,
  picture,
}: {
  name: string;
  size?: number;
  agent?: boolean;
  picture?: string | null;
}) {
  const label = name.trim() || 'Unknown';
  const className = `person-avatar${agent ? ' person-avatar-agent' : ''}`;
  if (picture) {
    return (
      <img
        className={`${className} person-avatar-picture`}
        src={picture}
        alt={label}
        title={name.trim()}
        width={size}
        height={size}
      />
    );
  }
  return (
    <span
      className={className}
      role="img"
      aria-label={label}
      title={name.trim()}
      style={{ width: size, height: size, fontSize: initialsSize(size) }}
    >
      <span aria-hidden="true">{initialsOf(name)}</span>
    </span>
  );
}
