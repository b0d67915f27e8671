import express from 'express';
import type { Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { accountsRouter } from './accounts.js';
import { adminRouter } from './admin.js';
import { apiErrorHandler, apiRouter } from './api/index.js';
import { BlobStore } from './blobs.js';
import type { Ctx, ServiceOptions } from './context.js';
import { CONTENT_TABLES, openDb } from './db.js';
import { Faults } from './faults.js';
import { oauthRouter, Provider } from './oauth.js';
import { seed } from './seed.js';
import { updatesRouter } from './updates.js';
import { webRouter } from './web.js';

export interface DevServiceConfig {
  /** 0 picks a free port. Default 3001. */
  port?: number;
  /** SQLite file, or ":memory:" (default). */
  dbPath?: string;
  /** Folder for attachment bytes; default beside the database, or a temporary folder. */
  filesDir?: string;
  autoApprove?: boolean;
  admin?: boolean;
  updatesDir?: string | null;
  tokenLifetimeSeconds?: number;
  maxUploadBytes?: number;
  aiDailyLimit?: number;
  /** One line per request on standard output. */
  log?: boolean;
}

export interface DevService {
  url: string;
  port: number;
  close(): Promise<void>;
}

export async function startDevService(config: DevServiceConfig = {}): Promise<DevService> {
  const dbPath = config.dbPath ?? ':memory:';
  const db = openDb(dbPath);
  const blobs = config.filesDir
    ? BlobStore.at(config.filesDir)
    : dbPath === ':memory:'
      ? BlobStore.temporary()
      : BlobStore.at(`${dbPath}-files`);

  const app = express();
  app.disable('x-powered-by');
  app.set('trust proxy', false);
  const faults = new Faults();
  const opts: ServiceOptions = {
    origin: '',
    autoApprove: config.autoApprove ?? false,
    admin: config.admin ?? false,
    updatesDir: config.updatesDir ?? null,
    tokenLifetimeSeconds: config.tokenLifetimeSeconds ?? 30 * 86_400,
    maxUploadBytes: config.maxUploadBytes ?? 10 * 1024 * 1024,
    aiDailyLimit: config.aiDailyLimit ?? 20,
    aiDisabled: false,
  };
  const ctx: Ctx = {
    db,
    blobs,
    faults,
    opts,
    mcpUrl: '',
    reset() {
      db.transaction(() => {
        for (const t of CONTENT_TABLES) db.prepare(`DELETE FROM ${t}`).run();
      })();
      blobs.clear();
      faults.clear();
      opts.aiDisabled = false;
      opts.aiDailyLimit = config.aiDailyLimit ?? 20;
      seed(db, blobs);
    },
  };
  const seeded = db.prepare("SELECT value FROM meta WHERE key = 'seededAt'").get();
  if (!seeded) seed(db, blobs);

  const server: Server = await new Promise((resolve, reject) => {
    const s = app.listen(config.port ?? 3001, '127.0.0.1', () => resolve(s));
    s.once('error', reject);
  });
  const port = (server.address() as AddressInfo).port;
  opts.origin = `http://localhost:${port}`;
  ctx.mcpUrl = `${opts.origin}/mcp`;

  const provider = new Provider(ctx);
  app.use((req, res, next) => {
    // The consent and sign-up pages must not be framed by another site.
    res.setHeader('X-Frame-Options', 'DENY');
    if (config.log) {
      const t0 = Date.now();
      // Method, path and status only: queries may carry codes, headers carry tokens.
      res.on('finish', () => {
        console.log(`devservice: ${req.method} ${req.path} ${res.statusCode} ${Date.now() - t0}ms`);
      });
    }
    next();
  });
  app.use(faults.middleware());
  if (opts.admin) app.use('/__admin', adminRouter(ctx));
  app.use(oauthRouter(ctx, provider));
  app.use(accountsRouter(ctx));
  app.use('/api', apiRouter(ctx));
  app.use(updatesRouter(opts.updatesDir));
  app.use(webRouter(ctx));
  // Whatever no router answered (a body too large for the OAuth endpoints, say) still gets
  // JSON, never a page with a stack trace.
  app.use(apiErrorHandler(ctx));

  return {
    url: opts.origin,
    port,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          db.close();
          blobs.dispose();
          resolve();
        });
      }),
  };
}
