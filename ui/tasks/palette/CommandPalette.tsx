// The command palette: a search box over the main window's commands, best matches first;
// arrows move the highlight, Enter or a click runs the highlighted command.

import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { paletteKey, rankCommands, type RankableCommand } from '../../core/palette';
import { Dialog } from '../../shared/Dialog';
import './palette.css';

export interface CommandPaletteProps {
  commands: readonly RankableCommand[];
  /** Runs a command; the main window closes the palette first. */
  onRun(id: string): void;
  onClose(): void;
}

export function CommandPalette({ commands, onRun, onClose }: CommandPaletteProps) {
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();
  const results = useMemo(() => rankCommands(commands, query), [commands, query]);
  const active = results[highlight];
  const optionId = (id: string) => `${listId}-${id}`;

  // The highlighted result stays in view (nearest edge).
  useEffect(() => {
    if (!active) return;
    document.getElementById(`${listId}-${active.id}`)?.scrollIntoView?.({ block: 'nearest' });
  }, [active, listId]);

  const run = (id: string) => onRun(id);

  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    const outcome = paletteKey(event.key, highlight, results.length);
    if (outcome.kind === 'none') return;
    event.preventDefault();
    event.stopPropagation();
    if (outcome.kind === 'close') onClose();
    else if (outcome.kind === 'move') setHighlight(outcome.highlight);
    else run(results[outcome.index]!.id);
  };

  return (
    <Dialog
      label="Command palette"
      onClose={onClose}
      initialFocus={input}
      className="palette-panel"
      backdropClassName="palette-backdrop"
    >
      <div className="palette-search">
        <span className="palette-search-icon" aria-hidden="true">
          ⌕
        </span>
        <input
          ref={input}
          type="text"
          role="combobox"
          aria-label="Command palette search"
          aria-expanded="true"
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={active ? optionId(active.id) : undefined}
          placeholder="Type a command or search tasks…"
          value={query}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => {
            setQuery(event.target.value);
            setHighlight(0);
          }}
          onKeyDown={onKeyDown}
        />
      </div>
      <div id={listId} role="listbox" aria-label="Commands" className="palette-results">
        {results.map((command, index) => (
          <div
            key={command.id}
            id={optionId(command.id)}
            role="option"
            aria-selected={index === highlight}
            className="palette-result"
            onMouseDown={(event) => event.preventDefault()}
            onMouseMove={() => index !== highlight && setHighlight(index)}
            onClick={() => run(command.id)}
          >
            <span className="palette-label">{command.label}</span>
            {command.hint ? <span className="palette-hint">{command.hint}</span> : null}
          </div>
        ))}
      </div>
      {results.length === 0 ? <p className="palette-empty">No matches</p> : null}
    </Dialog>
  );
}
