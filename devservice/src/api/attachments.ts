import busboy from 'busboy';
import express, { type Request, type Router } from 'express';
import type { Ctx } from '../context.js';
import { attachmentJson, loadTask, type AttachmentRow } from '../records.js';
import { ApiError, newId, nowIso } from '../util.js';
import { caller, h } from './common.js';
import { loadIssue } from './issues.js';

interface Upload {
  fileName: string;
  mimeType: string;
  bytes: Buffer;
}

/** A file name safe to store and to send back in a header. */
export function cleanFileName(name: string): string {
  const base = name.split(/[/\\]/).pop() ?? '';
  const clean = [...base]
    .filter((ch) => ch !== '"' && ch.charCodeAt(0) >= 0x20 && ch.charCodeAt(0) !== 0x7f)
    .join('')
    .trim()
    .slice(0, 255);
  return clean === '' || clean === '.' || clean === '..' ? 'file' : clean;
}

function readUpload(req: Request, limit: number): Promise<Upload> {
  return new Promise((resolve, reject) => {
    const type = req.headers['content-type'] ?? '';
    if (!type.toLowerCase().startsWith('multipart/form-data')) {
      reject(new ApiError(415, 'Send the file as multipart/form-data in the field "file".'));
      return;
    }
    const declared = Number(req.headers['content-length'] ?? 0);
    if (declared > limit + 64 * 1024) {
      req.resume();
      reject(tooLarge(limit));
      return;
    }
    let bb: busboy.Busboy;
    try {
      bb = busboy({ headers: req.headers, limits: { fileSize: limit, files: 1, fields: 10 } });
    } catch {
      reject(new ApiError(400, 'The multipart body is malformed.'));
      return;
    }
    let upload: Upload | undefined;
    let failure: ApiError | undefined;
    bb.on('file', (field, stream, info) => {
      if (field !== 'file') {
        stream.resume();
        return;
      }
      const chunks: Buffer[] = [];
      stream.on('data', (c: Buffer) => chunks.push(c));
      stream.on('limit', () => {
        failure = tooLarge(limit);
      });
      stream.on('end', () => {
        upload = {
          fileName: cleanFileName(info.filename ?? ''),
          mimeType: (info.mimeType || 'application/octet-stream').toLowerCase().slice(0, 200),
          bytes: Buffer.concat(chunks),
        };
      });
    });
    bb.on('error', () => reject(new ApiError(400, 'The multipart body is malformed.')));
    bb.on('close', () => {
      if (failure) reject(failure);
      else if (!upload) reject(new ApiError(400, 'Attach the file in the field "file".'));
      else resolve(upload);
    });
    req.pipe(bb);
  });
}

function tooLarge(limit: number): ApiError {
  return new ApiError(
    413,
    `That file is too large. The limit is ${Math.round(limit / (1024 * 1024))} MB.`,
    'FILE_TOO_LARGE',
  );
}

/** Attachments of tasks and issues: /tasks/:id/attachments and /issues/:id/attachments. */
export function attachmentsRouter(ctx: Ctx): Router {
  const r = express.Router();
  const db = ctx.db;
  const kinds = [
    {
      path: 'tasks',
      col: 'task_id',
      check: (org: string, id: string) => {
        if (!loadTask(ctx, org, id)) throw new ApiError(404, 'Task not found.');
      },
    },
    {
      path: 'issues',
      col: 'issue_id',
      check: (org: string, id: string) => void loadIssue(ctx, org, id),
    },
  ] as const;

  for (const k of kinds) {
    const one = (org: string, owner: string, attId: string): AttachmentRow => {
      const row = db
        .prepare(`SELECT * FROM attachments WHERE id = ? AND org_id = ? AND ${k.col} = ?`)
        .get(attId, org, owner) as AttachmentRow | undefined;
      if (!row) throw new ApiError(404, 'Attachment not found.');
      return row;
    };

    r.get(
      `/${k.path}/:id/attachments`,
      h((req, res) => {
        const c = caller(res);
        const id = req.params.id as string;
        k.check(c.orgId, id);
        const rows = db
          .prepare(
            `SELECT * FROM attachments WHERE ${k.col} = ? AND org_id = ? ORDER BY created_at, id`,
          )
          .all(id, c.orgId) as AttachmentRow[];
        res.json(rows.map((a) => attachmentJson(ctx, a)));
      }),
    );

    r.post(
      `/${k.path}/:id/attachments`,
      h(async (req, res) => {
        const c = caller(res);
        const id = req.params.id as string;
        k.check(c.orgId, id);
        const up = await readUpload(req, ctx.opts.maxUploadBytes);
        if (up.bytes.length === 0) throw new ApiError(400, 'The file is empty.');
        const attId = newId('att');
        ctx.blobs.write(attId, up.bytes);
        try {
          db.prepare(
            `INSERT INTO attachments (id, org_id, ${k.col}, file_name, mime_type, size, blob_name,
              uploaded_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
          ).run(
            attId,
            c.orgId,
            id,
            up.fileName,
            up.mimeType,
            up.bytes.length,
            attId,
            c.userId,
            nowIso(),
          );
        } catch (e) {
          ctx.blobs.remove(attId);
          throw e;
        }
        res.status(201).json(attachmentJson(ctx, one(c.orgId, id, attId)));
      }),
    );

    r.get(
      `/${k.path}/:id/attachments/:attId/download`,
      h((req, res) => {
        const c = caller(res);
        const row = one(c.orgId, req.params.id as string, req.params.attId as string);
        const bytes = ctx.blobs.read(row.blob_name);
        res.setHeader('Content-Type', row.mime_type);
        res.setHeader(
          'Content-Disposition',
          `attachment; filename*=UTF-8''${encodeURIComponent(row.file_name)}`,
        );
        res.setHeader('X-Content-Type-Options', 'nosniff');
        res.send(bytes);
      }),
    );

    r.delete(
      `/${k.path}/:id/attachments/:attId`,
      h((req, res) => {
        const c = caller(res);
        const row = one(c.orgId, req.params.id as string, req.params.attId as string);
        db.prepare('DELETE FROM attachments WHERE id = ?').run(row.id);
        ctx.blobs.remove(row.blob_name);
        res.status(204).end();
      }),
    );
  }
  return r;
}
