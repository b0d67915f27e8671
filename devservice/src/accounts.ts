import express, { type Request, type Response, type Router } from 'express';
import { randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';
import type { Ctx } from './context.js';
import { loginPage, registerPage } from './pages.js';
import { seedStarterWorkspace } from './seed.js';
import { hashSecret, newId, randomSecret } from './util.js';

const COOKIE = 'brevora_session';

export interface WebUser {
  id: string;
  name: string;
  email: string;
}

function hashPassword(password: string): string {
  const salt = randomBytes(16);
  return `scrypt$${salt.toString('base64')}$${scryptSync(password, salt, 32).toString('base64')}`;
}

function checkPassword(password: string, stored: string | null): boolean {
  const [kind, salt, hash] = (stored ?? '').split('$');
  if (kind !== 'scrypt' || !salt || !hash) return false;
  const want = Buffer.from(hash, 'base64');
  const got = scryptSync(password, Buffer.from(salt, 'base64'), want.length);
  return timingSafeEqual(want, got);
}

function readCookie(req: Request, name: string): string | undefined {
  for (const part of (req.headers.cookie ?? '').split(';')) {
    const [k, ...v] = part.trim().split('=');
    if (k === name) return decodeURIComponent(v.join('='));
  }
  return undefined;
}

/** The account signed in to the web app in this browser, if any. */
export function sessionUser(ctx: Ctx, req: Request): WebUser | undefined {
  const sid = readCookie(req, COOKIE);
  if (!sid) return undefined;
  return ctx.db
    .prepare(
      `SELECT u.id, u.name, u.email FROM web_sessions s JOIN users u ON u.id = s.user_id
       WHERE s.session_hash = ?`,
    )
    .get(hashSecret(sid)) as WebUser | undefined;
}

function startSession(ctx: Ctx, res: Response, userId: string): void {
  const sid = randomSecret();
  ctx.db
    .prepare('INSERT INTO web_sessions (session_hash, user_id, created_at) VALUES (?, ?, ?)')
    .run(hashSecret(sid), userId, Date.now());
  res.setHeader('Set-Cookie', `${COOKIE}=${sid}; Path=/; HttpOnly; SameSite=Lax`);
}

/** A same-site relative path we may send the browser to; anything else is refused. */
export function safeRelative(path: unknown): string | undefined {
  if (typeof path !== 'string') return undefined;
  if (!path.startsWith('/') || path.startsWith('//')) return undefined;
  if (path.includes('://') || path.includes('\\')) return undefined;
  return path;
}

const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function accountsRouter(ctx: Ctx): Router {
  const router = express.Router();
  const form = express.urlencoded({ extended: false, limit: '16kb' });

  router.get('/register', (req, res) => {
    const next = safeRelative(req.query.redirect) ?? '/dashboard';
    res.type('html').send(registerPage({ next }));
  });

  router.post('/register', form, (req, res) => {
    const b = (req.body ?? {}) as Record<string, unknown>;
    const str = (k: string): string => (typeof b[k] === 'string' ? (b[k] as string).trim() : '');
    const name = str('name');
    const email = str('email').toLowerCase();
    const password = typeof b.password === 'string' ? b.password : '';
    const workspace = str('workspace') || `${name.split(' ')[0] ?? name}'s workspace`;
    const next = safeRelative(b.next) ?? '/dashboard';
    const fail = (error: string): void => {
      res.status(400).type('html').send(registerPage({ next, error, name, email, workspace }));
    };
    if (!name || name.length > 80) return fail('Enter your name (up to 80 characters).');
    if (!EMAIL_RE.test(email) || email.length > 200) return fail('Enter a valid e-mail address.');
    if (password.length < 8) return fail('Choose a password of at least 8 characters.');
    if (workspace.length > 80) return fail('Keep the workspace name under 80 characters.');
    const exists = ctx.db.prepare('SELECT 1 FROM users WHERE email = ?').get(email);
    if (exists) return fail('An account with this e-mail already exists. Sign in instead.');
    const userId = newId('usr');
    const orgId = newId('org');
    const now = new Date().toISOString();
    ctx.db.transaction(() => {
      ctx.db
        .prepare(
          'INSERT INTO users (id, name, email, password_hash, created_at) VALUES (?, ?, ?, ?, ?)',
        )
        .run(userId, name, email, hashPassword(password), now);
      ctx.db
        .prepare('INSERT INTO orgs (id, name, state, created_at) VALUES (?, ?, ?, ?)')
        .run(orgId, workspace, 'ACTIVE', now);
      ctx.db
        .prepare('INSERT INTO memberships (org_id, user_id, role, active) VALUES (?, ?, ?, 1)')
        .run(orgId, userId, 'ADMIN');
      seedStarterWorkspace(ctx.db, orgId, userId);
    })();
    startSession(ctx, res, userId);
    res.redirect(303, next);
  });

  router.get('/login', (req, res) => {
    res.type('html').send(loginPage({ next: safeRelative(req.query.next) ?? '/dashboard' }));
  });

  router.post('/login', form, (req, res) => {
    const b = (req.body ?? {}) as Record<string, unknown>;
    const email = typeof b.email === 'string' ? b.email.trim().toLowerCase() : '';
    const password = typeof b.password === 'string' ? b.password : '';
    const next = safeRelative(b.next) ?? '/dashboard';
    const row = ctx.db.prepare('SELECT id, password_hash FROM users WHERE email = ?').get(email) as
      { id: string; password_hash: string | null } | undefined;
    if (!row || !checkPassword(password, row.password_hash)) {
      res
        .status(401)
        .type('html')
        .send(loginPage({ next, email, error: 'That e-mail and password do not match.' }));
      return;
    }
    startSession(ctx, res, row.id);
    res.redirect(303, next);
  });

  router.post('/logout', form, (req, res) => {
    const sid = readCookie(req, COOKIE);
    if (sid) ctx.db.prepare('DELETE FROM web_sessions WHERE session_hash = ?').run(hashSecret(sid));
    res.setHeader('Set-Cookie', `${COOKIE}=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0`);
    const b = (req.body ?? {}) as Record<string, unknown>;
    res.redirect(303, safeRelative(b.next) ?? '/dashboard');
  });

  return router;
}
