import { useEffect, useState } from 'react';
import { platformTexts, type PlatformTexts } from '../core/platform';
import { invoke } from '../core/shell';
import { AppMark } from './AppMark';

type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

/** Window calls of the title bar; every failure is ignored and the controls stay. */
function quiet(call: Invoke, command: string) {
  call(command).catch(() => {});
}

/**
 * The 44 px bar above every screen of the main window, a window drag region, with the mark and
 * the name. The mac form (also Linux, where the system frame carries the buttons) has no buttons;
 * the Windows form ends with its own Minimize, Maximize/Restore and Close buttons.
 */
export function TitleBar({
  texts = platformTexts(),
  call = invoke,
}: {
  texts?: PlatformTexts;
  call?: Invoke;
}) {
  const withButtons = texts.titleBarStyle === 'buttons';
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!withButtons) return;
    let live = true;
    const read = () => {
      call<boolean>('window.is_maximized')
        .then((value) => {
          if (live) setMaximized(value === true);
        })
        .catch(() => {});
    };
    read();
    window.addEventListener('resize', read);
    return () => {
      live = false;
      window.removeEventListener('resize', read);
    };
  }, [withButtons, call]);

  const startDrag = (event: React.MouseEvent) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest('button')) return;
    quiet(call, 'window.start_dragging');
  };

  return (
    <header
      className={`title-bar${withButtons ? ' title-bar-buttons' : ''}`}
      style={{ paddingLeft: texts.titleBarInsetPx }}
      data-drag-region=""
      onMouseDown={startDrag}
    >
      <AppMark size={20} />
      <span className="title-bar-name">Brevora Tasks</span>
      {withButtons ? (
        <div className="title-bar-controls">
          <button
            type="button"
            aria-label="Minimize"
            onClick={() => quiet(call, 'window.minimize')}
          >
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
              <path d="M0 5h10" stroke="currentColor" />
            </svg>
          </button>
          <button
            type="button"
            aria-label={maximized ? 'Restore' : 'Maximize'}
            onClick={() => quiet(call, 'window.toggle_maximize')}
          >
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
              <rect x="0.5" y="0.5" width="9" height="9" fill="none" stroke="currentColor" />
            </svg>
          </button>
          <button
            type="button"
            aria-label="Close"
            className="title-bar-close"
            onClick={() => quiet(call, 'window.close')}
          >
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
              <path d="M0 0l10 10M10 0L0 10" stroke="currentColor" />
            </svg>
          </button>
        </div>
      ) : null}
    </header>
  );
}
