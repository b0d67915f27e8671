import cors from 'cors';
import express, { type NextFunction, type Request, type Response, type Router } from 'express';
import type { Ctx } from '../context.js';
import { ApiError } from '../util.js';
import { bearer } from './auth.js';
import { orgRouter } from './org.js';
import { tasksRouter } from './tasks.js';
import { aiRouter } from './ai.js';
import { attachmentsRouter } from './attachments.js';
import { commentsRouter } from './comments.js';
import { ideasRouter } from './ideas.js';
import { issuesRouter } from './issues.js';
import { notificationsRouter } from './notifications.js';
import { projectsRouter } from './projects.js';

const JSON_LIMIT = '256kb';

/** The REST API under /api. */
export function apiRouter(ctx: Ctx, extra: Array<(ctx: Ctx) => Router> = []): Router {
  const r = express.Router();
  // Bearer tokens, no cookies: any origin may call (a page outside the shell uses the web's fetch).
  r.use(cors({ maxAge: 600 }));
  r.use(express.json({ limit: JSON_LIMIT, strict: false }));
  r.use(bearer(ctx));
  r.use(orgRouter(ctx));
  // AI routes first: /tasks/parse-nl and /tasks/focus-brief are not task ids.
  r.use(aiRouter(ctx));
  r.use(tasksRouter(ctx));
  r.use(attachmentsRouter(ctx));
  r.use(projectsRouter(ctx));
  r.use(issuesRouter(ctx));
  r.use(ideasRouter(ctx));
  r.use(commentsRouter(ctx));
  r.use(notificationsRouter(ctx));
  for (const make of extra) r.use(make(ctx));
  r.use((req: Request, _res: Response, next: NextFunction) => {
    next(new ApiError(404, `No such endpoint: ${req.method} /api${req.path}`));
  });
  r.use(apiErrorHandler(ctx));
  return r;
}

interface HttpishError {
  status?: number;
  statusCode?: number;
  type?: string;
  message?: string;
}

export function apiErrorHandler(ctx: Ctx) {
  return (err: unknown, _req: Request, res: Response, _next: NextFunction): void => {
    if (res.headersSent) {
      res.end();
      return;
    }
    if (err instanceof ApiError) {
      if (err.status === 401) {
        const meta = `${ctx.opts.origin}/.well-known/oauth-protected-resource/mcp`;
        const code = err.code === 'UNAUTHENTICATED' ? '' : ', error="invalid_token"';
        res.setHeader('WWW-Authenticate', `Bearer resource_metadata="${meta}"${code}`);
      }
      res
        .status(err.status)
        .json({ error: err.message, ...(err.code ? { code: err.code } : {}), ...err.extra });
      return;
    }
    const e = (err ?? {}) as HttpishError;
    if (e.type === 'entity.parse.failed') {
      res.status(400).json({ error: 'The request body is not valid JSON.' });
    } else if (e.type === 'entity.too.large') {
      res.status(413).json({ error: 'The request body is too large.' });
    } else if (
      typeof (e.status ?? e.statusCode) === 'number' &&
      (e.status ?? e.statusCode)! < 500
    ) {
      res.status((e.status ?? e.statusCode)!).json({ error: e.message ?? 'Bad request.' });
    } else {
      console.error('devservice: unexpected error', err);
      res.status(500).json({ error: 'Something went wrong on the server.' });
    }
  };
}
