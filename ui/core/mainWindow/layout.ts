// The layout breakpoints and the details pane's width beside the list.

export const WIDE_MIN_PX = 768;
export const PANE_BESIDE_MIN_PX = 1024;
/** Room the main column keeps beside the details pane. */
export const MAIN_COLUMN_MIN_PX = 240;
export const HANDLE_PX = 6;

export interface Layout {
  /** Sidebar and view headers (768 px and wider); else the compact header and tab strip. */
  wide: boolean;
  /** The details pane sits beside the list (1024 px and wider); else it covers the window. */
  paneBeside: boolean;
}

export function layoutFor(windowWidth: number): Layout {
  return { wide: windowWidth >= WIDE_MIN_PX, paneBeside: windowWidth >= PANE_BESIDE_MIN_PX };
}

/** The pane's width beside the list: the stored width, never over window − sidebar − 240. */
export function detailPaneWidth(windowWidth: number, sidebarWidth: number, stored: number) {
  return Math.max(0, Math.min(stored, windowWidth - sidebarWidth - MAIN_COLUMN_MIN_PX));
}
