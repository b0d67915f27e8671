import express, { type Router } from 'express';
import type { Ctx } from '../context.js';
import { notificationJson, type NotificationRow } from '../records.js';
import { ApiError, newId, nowIso } from '../util.js';
import { Body } from '../validate.js';
import { caller, h } from './common.js';

const PAGE = 50;
const UNREAD_CAP = 99;

export function notificationsRouter(ctx: Ctx): Router {
  const r = express.Router();

  r.get(
    '/notifications/companion',
    h((_req, res) => {
      const c = caller(res);
      const rows = ctx.db
        .prepare(
          `SELECT * FROM notifications WHERE org_id = ? AND user_id = ?
           ORDER BY created_at DESC, id DESC LIMIT ?`,
        )
        .all(c.orgId, c.userId, PAGE) as NotificationRow[];
      const unread = (
        ctx.db
          .prepare(
            'SELECT COUNT(*) AS n FROM notifications WHERE org_id = ? AND user_id = ? AND read = 0',
          )
          .get(c.orgId, c.userId) as { n: number }
      ).n;
      res.json({
        notifications: rows.map((n) => notificationJson(ctx, n)),
        unread: Math.min(unread, UNREAD_CAP),
        unreadCapped: unread > UNREAD_CAP,
      });
    }),
  );

  r.post(
    '/notifications/companion/read',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      const all = b.optBool('all');
      const ids = b.raw('ids');
      if (all) {
        const out = ctx.db
          .prepare(
            'UPDATE notifications SET read = 1 WHERE org_id = ? AND user_id = ? AND read = 0',
          )
          .run(c.orgId, c.userId);
        res.json({ updated: out.changes });
        return;
      }
      if (ids === undefined || ids === null) {
        res.json({ updated: 0 });
        return;
      }
      if (!Array.isArray(ids) || ids.length > 500 || !ids.every((i) => typeof i === 'string')) {
        throw new ApiError(400, 'ids must be a list of at most 500 notification ids.');
      }
      const mark = ctx.db.prepare(
        'UPDATE notifications SET read = 1 WHERE id = ? AND org_id = ? AND user_id = ? AND read = 0',
      );
      let updated = 0;
      ctx.db.transaction(() => {
        for (const id of ids as string[]) updated += mark.run(id, c.orgId, c.userId).changes;
      })();
      res.json({ updated });
    }),
  );

  r.post(
    '/feedback/companion',
    h((req, res) => {
      const c = caller(res);
      const b = Body.of(req.body);
      const type =
        b.optEnum('type', ['BUG', 'FEATURE_REQUEST', 'IMPROVEMENT', 'GENERAL'] as const) ??
        'GENERAL';
      const title = b.text('title', 200);
      const description = b.text('description', 5000);
      // Extra fields are cut, not refused: they describe the client, not the report.
      const cut = (k: string, n: number): string | null => {
        const v = b.raw(k);
        return typeof v === 'string' ? v.slice(0, n) : null;
      };
      const id = newId('fbk');
      ctx.db
        .prepare(
          `INSERT INTO feedback (id, org_id, user_id, type, title, description, page, app, app_version,
            platform, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        )
        .run(
          id,
          c.orgId,
          c.userId,
          type,
          title,
          description,
          cut('page', 500),
          cut('app', 40),
          cut('appVersion', 40),
          cut('platform', 120),
          nowIso(),
        );
      res.status(201).json({ id });
    }),
  );

  return r;
}
