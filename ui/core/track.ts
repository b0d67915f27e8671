// Product-usage events, announced as a window event that nothing in the program listens to.

export const TRACK_EVENT = 'brevora:track';

export interface TrackDetail {
  event: string;
  props: Record<string, unknown>;
  /** Milliseconds since the epoch. */
  ts: number;
}

/** Dispatches `brevora:track`; any failure is ignored. */
export function track(event: string, props: Record<string, unknown> = {}, now = Date.now()): void {
  try {
    const detail: TrackDetail = { event, props, ts: now };
    window.dispatchEvent(new CustomEvent<TrackDetail>(TRACK_EVENT, { detail }));
  } catch {
    // Usage events are best effort.
  }
}
