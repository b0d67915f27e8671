import { platformTexts, type PlatformTexts } from '../core/platform';
import { useWindowControls, type Invoke } from '../state/useWindowControls';
import { AppMark } from '../shared/AppMark';
import { CloseIcon } from '../shared/lineIcons';

/**
 * The 44 px bar above every screen of the main window, a window drag region, with the mark and
 * the name. The mac form has no buttons; the Windows form ends with its own Minimize,
 * Maximize/Restore and Close buttons. Under a system frame (Linux), which already shows the
 * title and the buttons and is the drag region, there is none.
 */
export function TitleBar({
  texts = platformTexts(),
  call,
}: {
  texts?: PlatformTexts;
  call?: Invoke;
}) {
  const withButtons = texts.titleBarStyle === 'buttons';
  const { maximized, perform } = useWindowControls(withButtons, call);
  if (texts.titleBarStyle === 'frame') return null;

  const startDrag = (event: React.MouseEvent) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest('button')) return;
    perform('start_dragging');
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
          <button type="button" aria-label="Minimize" onClick={() => perform('minimize')}>
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
              <path d="M0 5h10" stroke="currentColor" />
            </svg>
          </button>
          <button
            type="button"
            aria-label={maximized ? 'Restore' : 'Maximize'}
            onClick={() => perform('toggle_maximize')}
          >
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
              <rect x="0.5" y="0.5" width="9" height="9" fill="none" stroke="currentColor" />
            </svg>
          </button>
          <button
            type="button"
            aria-label="Close"
            className="title-bar-close"
            onClick={() => perform('close')}
          >
            <CloseIcon size={18} />
          </button>
        </div>
      ) : null}
    </header>
  );
}
