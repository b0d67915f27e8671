import { createHash, randomBytes } from 'node:crypto';
import { startDevService, type DevService, type DevServiceConfig } from '../src/server.js';

/** Answers are probed field by field in the tests. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Json = any;

export const json = (r: Response): Promise<Json> => r.json() as Promise<Json>;

export const b64url = (b: Buffer): string => b.toString('base64url');

export function pkce(): { verifier: string; challenge: string } {
  const verifier = b64url(randomBytes(32));
  return { verifier, challenge: b64url(createHash('sha256').update(verifier).digest()) };
}

export async function start(config: DevServiceConfig = {}): Promise<DevService> {
  return startDevService({ port: 0, dbPath: ':memory:', admin: true, ...config });
}

/** A client of the REST API with an admin-issued token for the demo user. */
export class Api {
  constructor(
    readonly base: string,
    readonly token: string,
  ) {}

  static async demo(svc: DevService, body: Record<string, unknown> = {}): Promise<Api> {
    const res = await fetch(`${svc.url}/__admin/tokens`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
    const json = (await res.json()) as { access_token: string };
    return new Api(svc.url, json.access_token);
  }

  async call(
    method: string,
    path: string,
    body?: unknown,
    headers: Record<string, string> = {},
  ): Promise<{ status: number; json: Json; headers: Headers }> {
    const res = await fetch(`${this.base}/api${path}`, {
      method,
      headers: {
        authorization: `Bearer ${this.token}`,
        ...(body === undefined ? {} : { 'content-type': 'application/json' }),
        ...headers,
      },
      body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await res.text();
    let json: unknown = null;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      json = text;
    }
    return { status: res.status, json, headers: res.headers };
  }

  get = (path: string) => this.call('GET', path);
  post = (path: string, body?: unknown) => this.call('POST', path, body);
  put = (path: string, body?: unknown) => this.call('PUT', path, body);
  del = (path: string) => this.call('DELETE', path);
}

export async function admin(svc: DevService, path: string, body?: unknown): Promise<Json> {
  const res = await fetch(`${svc.url}/__admin${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  return res.status === 204 ? null : res.json();
}
