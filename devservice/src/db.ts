import Database from 'better-sqlite3';
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';

export type Db = Database.Database;

const SCHEMA = `
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS orgs (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, state TEXT NOT NULL DEFAULT 'ACTIVE', created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT, is_agent INTEGER NOT NULL DEFAULT 0, avatar TEXT, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS memberships (
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE, user_id TEXT NOT NULL REFERENCES users(id),
  role TEXT NOT NULL DEFAULT 'MEMBER', active INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (org_id, user_id)
);
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY, org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE, name TEXT NOT NULL,
  description TEXT, status TEXT NOT NULL, color TEXT, progress INTEGER NOT NULL DEFAULT 0,
  start_date TEXT, end_date TEXT, owner_id TEXT REFERENCES users(id), created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS project_members (
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE, user_id TEXT NOT NULL REFERENCES users(id),
  role TEXT NOT NULL DEFAULT 'MEMBER', PRIMARY KEY (project_id, user_id)
);
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY, org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE, title TEXT NOT NULL, description TEXT,
  status TEXT NOT NULL, priority TEXT NOT NULL, due_date TEXT, progress INTEGER NOT NULL DEFAULT 0,
  completed_at TEXT, parent_id TEXT REFERENCES tasks(id) ON DELETE CASCADE, assignee_id TEXT REFERENCES users(id),
  creator_id TEXT REFERENCES users(id), delegated_by TEXT REFERENCES users(id), source_url TEXT,
  recurring_rule TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS tasks_assignee ON tasks(org_id, assignee_id);
CREATE INDEX IF NOT EXISTS tasks_project ON tasks(project_id);
CREATE TABLE IF NOT EXISTS issues (
  id TEXT PRIMARY KEY, org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects(id) ON DELETE SET NULL, title TEXT NOT NULL, description TEXT,
  type TEXT NOT NULL, severity TEXT NOT NULL, status TEXT NOT NULL, reported_at TEXT NOT NULL,
  target_resolution_at TEXT, resolved_at TEXT, resolution TEXT, update_revision INTEGER NOT NULL DEFAULT 1,
  reporter_id TEXT REFERENCES users(id), owner_id TEXT REFERENCES users(id), linked_task_id TEXT,
  linked_risk_id TEXT, linked_cr_id TEXT
);
CREATE TABLE IF NOT EXISTS ideas (
  id TEXT PRIMARY KEY, org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  author_id TEXT NOT NULL REFERENCES users(id), title TEXT NOT NULL, description TEXT, status TEXT NOT NULL,
  project_id TEXT REFERENCES projects(id) ON DELETE SET NULL, source_url TEXT, visibility TEXT NOT NULL,
  debate_opened_at TEXT, ai_route TEXT, ai_feedback TEXT, update_revision INTEGER NOT NULL DEFAULT 1,
  promoted_task_id TEXT, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS comments (
  id TEXT PRIMARY KEY, org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  task_id TEXT REFERENCES tasks(id) ON DELETE CASCADE, issue_id TEXT REFERENCES issues(id) ON DELETE CASCADE,
  parent_id TEXT, thread_kind TEXT, author_id TEXT NOT NULL REFERENCES users(id), content TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS attachments (
  id TEXT PRIMARY KEY, org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  task_id TEXT REFERENCES tasks(id) ON DELETE CASCADE, issue_id TEXT REFERENCES issues(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL, mime_type TEXT NOT NULL, size INTEGER NOT NULL, blob_name TEXT NOT NULL,
  uploaded_by TEXT REFERENCES users(id), created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notifications (
  id TEXT PRIMARY KEY, org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id), type TEXT NOT NULL, kind TEXT, title TEXT NOT NULL, body TEXT,
  read INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, task_id TEXT, issue_id TEXT, project_id TEXT
);
CREATE INDEX IF NOT EXISTS notifications_user ON notifications(org_id, user_id, created_at);
CREATE TABLE IF NOT EXISTS feedback (
  id TEXT PRIMARY KEY, org_id TEXT, user_id TEXT, type TEXT NOT NULL, title TEXT NOT NULL,
  description TEXT NOT NULL, page TEXT, app TEXT, app_version TEXT, platform TEXT, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS ai_usage (
  user_id TEXT NOT NULL, day TEXT NOT NULL, feature TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, day, feature)
);
CREATE TABLE IF NOT EXISTS oauth_clients (client_id TEXT PRIMARY KEY, info TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS oauth_codes (
  code_hash TEXT PRIMARY KEY, client_id TEXT NOT NULL, user_id TEXT NOT NULL, org_id TEXT NOT NULL,
  challenge TEXT NOT NULL, redirect_uri TEXT NOT NULL, resource TEXT NOT NULL, scope TEXT NOT NULL,
  expires_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS oauth_tokens (
  token_hash TEXT PRIMARY KEY, client_id TEXT NOT NULL, user_id TEXT NOT NULL, org_id TEXT NOT NULL,
  scope TEXT NOT NULL, resource TEXT NOT NULL, expires_at INTEGER NOT NULL, created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS web_sessions (session_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS pending_authorizations (
  id_hash TEXT PRIMARY KEY, client_id TEXT NOT NULL, params TEXT NOT NULL, created_at INTEGER NOT NULL
);
`;

export function openDb(path: string): Db {
  if (path !== ':memory:') mkdirSync(dirname(path), { recursive: true });
  const db = new Database(path);
  if (path !== ':memory:') db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  db.exec(SCHEMA);
  return db;
}

/**
 * Tables cleared by a reset, children first. Registered clients and issued tokens survive it: the
 * seed recreates the same user and workspace ids, so a signed-in app stays signed in.
 */
export const CONTENT_TABLES = [
  'feedback',
  'ai_usage',
  'notifications',
  'attachments',
  'comments',
  'ideas',
  'issues',
  'tasks',
  'project_members',
  'projects',
  'memberships',
  'oauth_codes',
  'web_sessions',
  'pending_authorizations',
  'users',
  'orgs',
  'meta',
];
