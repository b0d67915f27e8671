// Line icons of the companion views, drawn in the current text colour.

import type { ReactElement, ReactNode } from 'react';

/** A line icon; each has its own default size. */
export type LineIcon = (props: { size?: number }) => ReactElement;

function Icon({ children, size = 16 }: { children: ReactNode; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.5"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export const SearchIcon: LineIcon = ({ size = 14 }) => (
  <Icon size={size}>
    <circle cx="7" cy="7" r="4.5" />
    <path d="M10.5 10.5 14 14" />
  </Icon>
);

export const CopyIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <rect x="5.5" y="5.5" width="8" height="8" rx="1.5" />
    <path d="M10.5 5.5v-2a1.5 1.5 0 0 0-1.5-1.5H4A1.5 1.5 0 0 0 2.5 3.5V9A1.5 1.5 0 0 0 4 10.5h1.5" />
  </Icon>
);

export const LinkIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <g transform="rotate(-45 8 8)">
      <path d="M6.5 5.5H4.5a2.5 2.5 0 0 0 0 5h2" />
      <path d="M9.5 5.5h2a2.5 2.5 0 0 1 0 5h-2" />
      <path d="M5.5 8h5" />
    </g>
  </Icon>
);

export const CheckIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="m3 8.5 3.2 3L13 4.5" />
  </Icon>
);

export const ExternalIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="M9 2.5h4.5V7" />
    <path d="M13.5 2.5 7.5 8.5" />
    <path d="M11.5 9.5v3a1 1 0 0 1-1 1h-7a1 1 0 0 1-1-1v-7a1 1 0 0 1 1-1h3" />
  </Icon>
);

export const SparkleIcon: LineIcon = ({ size = 18 }) => (
  <Icon size={size}>
    <path d="M8 1.5c.5 3.2 1.8 4.5 5 5-3.2.5-4.5 1.8-5 5-.5-3.2-1.8-4.5-5-5 3.2-.5 4.5-1.8 5-5Z" />
    <path d="M13 11.5c.2 1 .6 1.4 1.5 1.5-.9.2-1.3.6-1.5 1.5-.2-.9-.6-1.3-1.5-1.5.9-.1 1.3-.5 1.5-1.5Z" />
  </Icon>
);

export const ChartIcon: LineIcon = ({ size = 18 }) => (
  <Icon size={size}>
    <path d="M2.5 13.5h11" />
    <path d="M4.5 11V8" />
    <path d="M8 11V4.5" />
    <path d="M11.5 11V6.5" />
  </Icon>
);

export const BellIcon: LineIcon = ({ size = 28 }) => (
  <Icon size={size}>
    <path d="M4 11.5V7a4 4 0 0 1 8 0v4.5l1 1H3l1-1Z" />
    <path d="M6.5 14a1.5 1.5 0 0 0 3 0" />
  </Icon>
);

export const BackIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="M13 8H3M7.5 3.5 3 8l4.5 4.5" />
  </Icon>
);

export const CloseIcon: LineIcon = ({ size = 14 }) => (
  <Icon size={size}>
    <path d="m4 4 8 8M12 4l-8 8" />
  </Icon>
);

// Navigation.

export const SunIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <circle cx="8" cy="8" r="2.8" />
    <path d="M8 1.5v1.5M8 13v1.5M1.5 8H3M13 8h1.5M3.4 3.4l1 1M11.6 11.6l1 1M3.4 12.6l1-1M11.6 4.4l1-1" />
  </Icon>
);

export const ListIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="m2.5 4 1.2 1.2L6 3M2.5 10l1.2 1.2L6 9" />
    <path d="M8.5 4.5h5M8.5 10.5h5" />
  </Icon>
);

export const AgentIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <rect x="3" y="5" width="10" height="8" rx="2.5" />
    <path d="M8 2.5V5M6 9h.01M10 9h.01" />
  </Icon>
);

export const FlagIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="M3.5 14V2.5M3.5 3h8l-1.8 3 1.8 3h-8" />
  </Icon>
);

export const BulbIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="M6 12h4M6.5 14h3" />
    <path d="M5.5 10C4.3 9.1 3.5 7.9 3.5 6.5a4.5 4.5 0 0 1 9 0c0 1.4-.8 2.6-2 3.5v.5h-5z" />
  </Icon>
);

export const InboxIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="M2 9.5 3.8 3.5h8.4L14 9.5V13H2z" />
    <path d="M2 9.5h3.5l1 1.5h3l1-1.5H14" />
  </Icon>
);

export const GearIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <circle cx="8" cy="8" r="2.2" />
    <path d="M8 1.8v1.6M8 12.6v1.6M1.8 8h1.6M12.6 8h1.6M3.6 3.6l1.1 1.1M11.3 11.3l1.1 1.1M3.6 12.4l1.1-1.1M11.3 4.7l1.1-1.1" />
  </Icon>
);

export const SignOutIcon: LineIcon = ({ size = 16 }) => (
  <Icon size={size}>
    <path d="M6.5 13.5H3.5a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1h3" />
    <path d="M10.5 11 13.5 8l-3-3M13.5 8H6" />
  </Icon>
);
