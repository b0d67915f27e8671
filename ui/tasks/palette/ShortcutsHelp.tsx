// The keyboard shortcuts help: every shortcut of the application in groups, worded for the
// platform. Escape closes it before any other handler sees the key.

import { useEffect, useRef } from 'react';
import { shortcutGroups } from '../../core/palette';
import { Dialog } from '../../shared/Dialog';
import { IconButton } from '../../shared/IconButton';
import { CloseIcon } from '../../shared/lineIcons';
import './palette.css';

export function ShortcutsHelp({ onClose }: { onClose(): void }) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const groups = shortcutGroups();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  return (
    <Dialog
      label="Keyboard shortcuts"
      onClose={onClose}
      className="shortcuts-panel"
      backdropClassName="shortcuts-backdrop"
    >
      <header className="shortcuts-header">
        <h2>Keyboard shortcuts</h2>
        <IconButton label="Close" icon={CloseIcon} onClick={onClose} />
      </header>
      <div className="shortcuts-groups">
        {groups.map((group) => (
          <section key={group.title} className="shortcuts-group" aria-label={group.title}>
            <h3>{group.title}</h3>
            <ul>
              {group.entries.map((entry) => (
                <li key={entry.label}>
                  <span className="shortcut-keys">
                    {entry.keys.map((key, i) => (
                      <kbd key={i}>{key}</kbd>
                    ))}
                  </span>
                  <span className="shortcut-label">{entry.label}</span>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
    </Dialog>
  );
}
