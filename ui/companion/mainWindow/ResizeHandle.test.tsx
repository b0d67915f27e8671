import { createEvent, fireEvent, render, screen } from '@testing-library/react';
import { ResizeHandle } from './ResizeHandle';

const LIVE = '--mw-detail-live';
const liveWidth = () => document.documentElement.style.getPropertyValue(LIVE);

function renderHandle() {
  const onStore = vi.fn();
  const view = render(
    <ResizeHandle label="Resize details pane" target="detail" width={400} onStore={onStore} />,
  );
  const handle = screen.getByRole('separator', { name: 'Resize details pane' });
  return { ...view, handle, onStore };
}

/** Presses the handle at x 1000 and drags 50 px left: the pane grows to 450. */
function startDrag(handle: HTMLElement) {
  fireEvent.pointerDown(handle, { button: 0, pointerId: 1, clientX: 1000 });
  fireEvent.mouseDown(handle, { button: 0, clientX: 1000 });
  fireEvent.mouseMove(window, { clientX: 950 });
  expect(liveWidth()).toBe('450px');
  expect(handle).toHaveClass('mw-handle-active');
}

let visibility: DocumentVisibilityState = 'visible';
beforeEach(() => {
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
});
afterEach(() => document.documentElement.style.removeProperty(LIVE));

describe('resize handle', () => {
  it('follows the pointer with a live width and stores it once on release', () => {
    const { handle, onStore } = renderHandle();
    startDrag(handle);
    expect(handle).toHaveAttribute('aria-valuenow', '450');
    fireEvent.mouseUp(window, { clientX: 950 });
    // The capture goes with the release; the drag is already over.
    fireEvent(handle, createEvent('lostpointercapture', handle));
    expect(onStore.mock.calls).toEqual([[450]]);
    expect(liveWidth()).toBe('');
    expect(handle).not.toHaveClass('mw-handle-active');
  });

  it.each<[string, (handle: HTMLElement) => void]>([
    ['the window loses the focus', () => fireEvent.blur(window)],
    [
      'the window is hidden',
      () => {
        visibility = 'hidden';
        fireEvent(document, new Event('visibilitychange'));
      },
    ],
    ['the pointer is cancelled', () => fireEvent.pointerCancel(window, { pointerId: 1 })],
    [
      'the pointer capture is lost',
      (handle) => fireEvent(handle, createEvent('lostpointercapture', handle)),
    ],
  ])('ends when %s: the width reached is stored, the live width goes', (_, cut) => {
    const { handle, onStore } = renderHandle();
    startDrag(handle);
    cut(handle);
    expect(liveWidth()).toBe('');
    expect(handle).not.toHaveClass('mw-handle-active');
    expect(onStore.mock.calls).toEqual([[450]]);
    // Nothing is listening any more.
    fireEvent.mouseMove(window, { clientX: 800 });
    fireEvent.mouseUp(window, { clientX: 800 });
    expect(liveWidth()).toBe('');
    expect(onStore).toHaveBeenCalledTimes(1);
  });

  it('going away mid-drag takes the live width and the listeners with it, storing nothing', () => {
    const { handle, onStore, unmount } = renderHandle();
    startDrag(handle);
    unmount();
    expect(liveWidth()).toBe('');
    fireEvent.mouseMove(window, { clientX: 800 });
    fireEvent.mouseUp(window, { clientX: 800 });
    expect(liveWidth()).toBe('');
    expect(onStore).not.toHaveBeenCalled();
  });
});
