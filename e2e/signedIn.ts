// The suites' set-up hooks for the signed-in window, over the runner-free helpers of desk.ts,
// which this module re-exports so a suite imports one place.
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import { admin, Desk, startService, startSignedIn, waitForElement } from './desk';
import type { DevService, SignedIn } from './desk';

export * from './desk';

/**
 * The local service for the tests of the file (or block): started before them (waiting up to
 * `waitMs` for its port), closed after.
 */
export function useService(waitMs = 280_000) {
  let svc: DevService | undefined;
  beforeAll(async () => {
    svc = await startService(waitMs);
  }, waitMs + 20_000);
  afterAll(async () => {
    await svc?.close();
  });
}

export interface DeskPerTestOptions<D extends Desk> {
  /** Makes the test's home: a plain `Desk` when not given. */
  make?: () => D;
  /** Opens it (and whatever lives beside it): `open()` when not given. */
  open?: (desk: D) => Promise<void>;
  /** How long to wait for the service's port. */
  waitMs?: number;
}

/**
 * For suites that start the app in each test: the local service for the file, and before each
 * test a reset service and a fresh home (the returned `desk()`), closed after the test once
 * `cleanUp` ran (where the suite stops its app).
 */
export function useDeskPerTest<D extends Desk = Desk>(
  cleanUp: () => Promise<void>,
  options: DeskPerTestOptions<D> = {},
): () => D {
  const make = options.make ?? (() => new Desk() as D);
  const open = options.open ?? ((d: D) => d.open());
  let desk: D | undefined;
  useService(options.waitMs);
  beforeEach(async () => {
    await admin('/reset');
    const fresh = make();
    desk = fresh;
    await open(fresh);
  });
  afterEach(async () => {
    await cleanUp();
    await desk?.close();
  });
  return () => {
    if (!desk) throw new Error('the test home is made before each test');
    return desk;
  };
}

/** The local service and one home for the tests of the file or block: made before them, closed after. */
export function useDesk(): () => Desk {
  let desk: Desk | undefined;
  useService();
  beforeAll(async () => {
    const fresh = new Desk();
    desk = fresh;
    await fresh.open();
  });
  afterAll(async () => {
    await desk?.close();
  });
  return () => {
    if (!desk) throw new Error('the home is made before the tests');
    return desk;
  };
}

/**
 * For suites with one signed-in app for the whole file: starts the local service, resets it,
 * runs `seed`, and starts the app in its own home signed in with `settings()`, until its main
 * window shows; stops them all after. The returned handle is filled in before the first test.
 */
export function useSignedInDesk(
  options: { settings?: () => object; seed?: () => Promise<unknown> } = {},
): SignedIn {
  const s = {} as SignedIn;
  let svc: DevService | undefined;
  let started: SignedIn | undefined;
  beforeAll(async () => {
    svc = await startService();
    await admin('/reset');
    await options.seed?.();
    started = await startSignedIn(options.settings?.() ?? {});
    Object.assign(s, started);
    await waitForElement(s.app, '.mw-main');
  }, 1_200_000);
  afterAll(async () => {
    await started?.stop();
    await svc?.close();
  });
  return s;
}
