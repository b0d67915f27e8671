import express, { type Router } from 'express';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

/**
 * Update manifests and packages from a folder: /desktop/<platform>/latest.json is
 * <dir>/<platform>/latest.json (for linux also <dir>/latest.json); any other file under
 * /desktop/ is served from the folder as is. Without a manifest the answer is 204 (no update).
 */
export function updatesRouter(dir: string | null): Router {
  const r = express.Router();
  r.get('/desktop/:platform/latest.json', (req, res, next) => {
    if (!dir) {
      res.status(204).end();
      return;
    }
    const platform = req.params.platform;
    if (!/^[a-z0-9_-]+$/.test(platform)) {
      res.status(404).json({ error: 'Unknown platform.' });
      return;
    }
    const candidates = [join(dir, platform, 'latest.json')];
    if (platform === 'linux') candidates.push(join(dir, 'latest.json'));
    const found = candidates.find((p) => existsSync(p));
    if (!found) {
      res.status(204).end();
      return;
    }
    res.sendFile(
      found,
      { headers: { 'Cache-Control': 'no-store', 'Content-Type': 'application/json' } },
      (err) => {
        if (err) next(err);
      },
    );
  });
  if (dir)
    r.use('/desktop', express.static(dir, { dotfiles: 'deny', index: false, fallthrough: true }));
  return r;
}
