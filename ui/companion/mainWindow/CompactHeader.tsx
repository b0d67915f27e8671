import { memo, useRef } from 'react';
import { tabStripEntries, type NavCounts } from '../../core/mainWindow/navigation';
import type { Tab } from '../../core/mainWindow/windowState';
import type { WorkspaceIdentity } from '../../core/orgIdentity';
import { WorkspaceAvatar } from '../../shared/Avatar';
import { IconButton } from '../../shared/IconButton';
import { ExternalIcon, GearIcon } from '../../shared/lineIcons';
import { NavEntryMarks } from './NavEntryMarks';

export interface CompactHeaderProps {
  identity: WorkspaceIdentity;
  email: string;
  counts: NavCounts;
  tab: Tab;
  onTab(tab: Tab): void;
  onOpenDashboard(): void;
  onOpenSettings(): void;
  onSignOut(): void;
}

/** Narrow windows: identity, three actions and the tab strip in place of the sidebar. */
export const CompactHeader = memo(function CompactHeader({
  identity,
  email,
  counts,
  tab,
  onTab,
  onOpenDashboard,
  onOpenSettings,
  onSignOut,
}: CompactHeaderProps) {
  const entries = tabStripEntries(counts);
  const strip = useRef<HTMLDivElement>(null);

  // Arrow keys move along the tabs, as a tab list does.
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== 'ArrowRight' && event.key !== 'ArrowLeft') return;
    event.preventDefault();
    const at = entries.findIndex((e) => e.action === tab);
    const step = event.key === 'ArrowRight' ? 1 : -1;
    const next = entries[(at + step + entries.length) % entries.length]!.action;
    onTab(next);
    requestAnimationFrame(() =>
      strip.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.focus(),
    );
  };

  return (
    <header className="compact-header">
      <div className="compact-header-top">
        <WorkspaceAvatar name={identity.name} logo={identity.logo} size={28} />
        <div className="compact-header-text">
          <div className="sidebar-org">{identity.name}</div>
          <div className="sidebar-email">{email}</div>
        </div>
        <IconButton label="Open Brevora in browser" icon={ExternalIcon} onClick={onOpenDashboard} />
        <IconButton label="Settings" icon={GearIcon} onClick={onOpenSettings} />
        <button type="button" className="button-secondary button-small" onClick={onSignOut}>
          Sign out
        </button>
      </div>
      <div
        ref={strip}
        className="tab-strip"
        role="tablist"
        aria-label="Views"
        onKeyDown={onKeyDown}
      >
        {entries.map((entry) => {
          const selected = entry.action === tab;
          return (
            <button
              key={entry.action}
              type="button"
              role="tab"
              aria-selected={selected}
              tabIndex={selected ? 0 : -1}
              className="tab"
              onClick={() => onTab(entry.action)}
            >
              {entry.label}
              <NavEntryMarks entry={entry} countClass="tab-count" />
            </button>
          );
        })}
      </div>
    </header>
  );
});
