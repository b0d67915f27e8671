import type { NextFunction, Request, Response } from 'express';

export interface FaultRule {
  id: number;
  /** HTTP method, or "*" for any. */
  method: string;
  /** Exact path, or a prefix ending in "*". */
  path: string;
  /** Requests left to affect. */
  remaining: number;
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  delayMs?: number;
  drop?: boolean;
}

export type FaultInput = Omit<FaultRule, 'id' | 'remaining'> & { count?: number };

/** Rules that make the next matching requests fail, stall or drop. */
export class Faults {
  private rules: FaultRule[] = [];
  private nextId = 1;

  add(input: FaultInput): FaultRule {
    const rule: FaultRule = {
      id: this.nextId++,
      method: (input.method ?? '*').toUpperCase(),
      path: input.path,
      remaining: input.count ?? 1,
      status: input.status,
      body: input.body,
      headers: input.headers,
      delayMs: input.delayMs,
      drop: input.drop,
    };
    this.rules.push(rule);
    return rule;
  }

  list(): FaultRule[] {
    return this.rules.map((r) => ({ ...r }));
  }

  clear(): void {
    this.rules = [];
  }

  /** Takes one use of the first rule matching the request, if any. */
  take(method: string, path: string): FaultRule | undefined {
    const rule = this.rules.find(
      (r) =>
        (r.method === '*' || r.method === method.toUpperCase()) &&
        (r.path.endsWith('*') ? path.startsWith(r.path.slice(0, -1)) : r.path === path),
    );
    if (!rule) return undefined;
    rule.remaining -= 1;
    if (rule.remaining <= 0) this.rules = this.rules.filter((r) => r !== rule);
    return rule;
  }

  middleware() {
    return (req: Request, res: Response, next: NextFunction): void => {
      if (req.path.startsWith('/__admin')) return next();
      const rule = this.take(req.method, req.path);
      if (!rule) return next();
      const act = (): void => {
        if (rule.drop) {
          req.socket.destroy();
          return;
        }
        if (rule.status === undefined) return next();
        for (const [k, v] of Object.entries(rule.headers ?? {})) res.setHeader(k, v);
        res.status(rule.status);
        if (rule.body === undefined) {
          res.json({ error: `Injected failure (HTTP ${rule.status}).` });
        } else if (typeof rule.body === 'string') {
          res.type(
            res.getHeader('content-type') ? String(res.getHeader('content-type')) : 'text/plain',
          );
          res.send(rule.body);
        } else {
          res.json(rule.body);
        }
      };
      if (rule.delayMs && rule.delayMs > 0) {
        const timer = setTimeout(act, rule.delayMs);
        res.on('close', () => clearTimeout(timer));
      } else act();
    };
  }
}
