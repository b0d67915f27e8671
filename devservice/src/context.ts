import type { BlobStore } from './blobs.js';
import type { Db } from './db.js';
import type { Faults } from './faults.js';

export interface ServiceOptions {
  /** Public origin, e.g. http://localhost:3001 (no trailing slash). */
  origin: string;
  autoApprove: boolean;
  admin: boolean;
  updatesDir: string | null;
  /** Lifetime of issued access tokens, in seconds. */
  tokenLifetimeSeconds: number;
  /** Largest accepted attachment, in bytes. */
  maxUploadBytes: number;
  /** Daily allowance of each AI-backed feature per user. */
  aiDailyLimit: number;
  /** AI-backed features answer 403 AI_DISABLED_FOR_TENANT. */
  aiDisabled: boolean;
}

export interface Ctx {
  db: Db;
  blobs: BlobStore;
  faults: Faults;
  opts: ServiceOptions;
  mcpUrl: string;
  /** Re-creates the seed (used by the admin reset). */
  reset(): void;
}

/** The caller of an API request, after the bearer token was checked. */
export interface Caller {
  userId: string;
  orgId: string;
  name: string;
  email: string;
  clientId: string;
}
