// @vitest-environment node
import { loadLogo, loadWorkspaceIdentity, LOGO_CAP_BYTES } from './orgIdentity';
import type { FetchInit, FetchResponse } from './restClient';

const API = 'https://api.example.test/api';

function response(status: number, body: Uint8Array | string, type: string | null): FetchResponse {
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
  return {
    status,
    ok: status >= 200 && status < 300,
    headers: { get: (n) => (n.toLowerCase() === 'content-type' ? type : null) },
    text: async () => new TextDecoder().decode(bytes),
    json: async () => JSON.parse(new TextDecoder().decode(bytes)),
    arrayBuffer: async () => bytes.slice().buffer,
  };
}

function setup(answer: (url: string) => FetchResponse | Promise<FetchResponse>) {
  const calls: { url: string; init: FetchInit }[] = [];
  const warnings: string[] = [];
  const deps = {
    apiBaseUrl: API,
    token: 'tok',
    warn: (m: string) => warnings.push(m),
    fetchImpl: async (url: string, init: FetchInit) => {
      calls.push({ url, init });
      return answer(url);
    },
  };
  return { deps, calls, warnings };
}

describe('loadLogo', () => {
  it.each([
    ['a non-success status', response(404, 'x', 'image/png'), 'HTTP 404'],
    ['a text body', response(200, 'x', 'text/html'), 'content-type text/html'],
    ['no content type', response(200, 'x', null), 'content-type missing'],
    ['an empty body', response(200, '', 'image/png'), 'empty body'],
    [
      'one byte over the cap',
      response(200, new Uint8Array(LOGO_CAP_BYTES + 1), 'image/png'),
      '512KB, over the 512KB cap',
    ],
  ])('skips %s with its reason', async (_, answer, reason) => {
    const { deps, warnings } = setup(() => answer);
    expect(await loadLogo('/logo.png', deps)).toBeNull();
    expect(warnings).toEqual([`[org-logo] not rendered: ${reason}`]);
  });

  it('accepts exactly 512 KiB as a data URL', async () => {
    const { deps, warnings } = setup(() =>
      response(200, new Uint8Array(LOGO_CAP_BYTES), 'image/png'),
    );
    const url = await loadLogo('/logo.png', deps);
    expect(url?.startsWith('data:image/png;base64,AAAA')).toBe(true);
    expect(warnings).toEqual([]);
  });

  it('joins a path to the API origin and sends the token there only', async () => {
    const { deps, calls } = setup(() => response(200, 'svg', 'image/svg+xml'));
    expect(await loadLogo('/organizations/o1/logo', deps)).toBe(
      `data:image/svg+xml;base64,${btoa('svg')}`,
    );
    await loadLogo('https://cdn.example.test/logo.svg', deps);
    expect(calls.map((c) => [c.url, c.init.headers.Authorization ?? null])).toEqual([
      ['https://api.example.test/organizations/o1/logo', 'Bearer tok'],
      ['https://cdn.example.test/logo.svg', null],
    ]);
  });

  it('skips an unparsable URL and any transport error with its message', async () => {
    const { deps, warnings, calls } = setup(() => Promise.reject(new Error('Load failed')));
    expect(await loadLogo('not a url', deps)).toBeNull();
    expect(await loadLogo('https://cdn.example.test/x.png', deps)).toBeNull();
    expect(warnings).toEqual([
      '[org-logo] not rendered: invalid URL',
      '[org-logo] not rendered: Load failed',
    ]);
    expect(calls).toHaveLength(1);
  });
});

describe('loadWorkspaceIdentity', () => {
  it.each([
    [
      'a failed status',
      response(500, '{}', 'application/json'),
      { name: 'Session Org', logo: null },
    ],
    [
      'an empty name',
      response(200, '{"name":""}', 'application/json'),
      { name: 'Session Org', logo: null },
    ],
    [
      'a name',
      response(200, '{"name":"Northwind"}', 'application/json'),
      { name: 'Northwind', logo: null },
    ],
  ])('reads %s', async (_, answer, want) => {
    const { deps } = setup(() => answer);
    expect(await loadWorkspaceIdentity('Session Org', deps)).toEqual(want);
  });
});
