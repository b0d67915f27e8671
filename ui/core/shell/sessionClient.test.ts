import { appConfig } from '../config';
import type { StoredToken } from '../records';
import { makeSessionClient } from './sessionClient';
import { createFakeTransport } from '../testing/fakeTransport';

const SESSION: StoredToken = {
  access_token: 'at-1',
  expires_at: 0,
  org_id: 'o1',
  org_name: 'Acme',
  user_id: '',
  email: 'a@b.c',
  client_id: 'c1',
};

function withShell(config: Record<string, string>, fetchBytes?: unknown) {
  window.__BREVORA_IPC__ = {
    label: 'main',
    config: {
      apiBaseUrl: 'https://api.example/api',
      mcpUrl: 'https://api.example/mcp',
      webOrigin: 'https://app.example',
      siteOrigin: 'https://www.example',
      devApiOrigin: '',
      productName: '',
      version: '',
      ...config,
    } as never,
    listen: () => () => {},
  };
  if (fetchBytes !== undefined) {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify(fetchBytes), { status: 200 })),
    );
  }
}

afterEach(() => {
  delete window.__BREVORA_IPC__;
  vi.unstubAllGlobals();
});

describe('build settings', () => {
  it('falls back to the local service without the shell', () => {
    expect(appConfig()).toEqual({
      apiBaseUrl: 'http://localhost:3001/api',
      mcpUrl: 'http://localhost:3001/mcp',
      webAppOrigin: 'http://localhost:3001',
      siteOrigin: 'http://localhost:3001',
    });
  });

  it('takes the shell configuration, without trailing slashes', () => {
    withShell({
      apiBaseUrl: 'https://api.example/api/',
      mcpUrl: 'https://mcp.example/mcp',
      webOrigin: 'https://app.example',
      siteOrigin: 'https://www.example/',
    });
    expect(appConfig()).toEqual({
      apiBaseUrl: 'https://api.example/api',
      mcpUrl: 'https://mcp.example/mcp',
      webAppOrigin: 'https://app.example',
      siteOrigin: 'https://www.example',
    });
  });

  it.each([
    ['no settings at all', undefined, '"apiBaseUrl"'],
    [
      'no API base URL',
      { mcpUrl: 'https://m/mcp', webOrigin: 'https://w', siteOrigin: 'https://s' },
      '"apiBaseUrl"',
    ],
    [
      'an empty web origin',
      {
        apiBaseUrl: 'https://a/api',
        mcpUrl: 'https://m/mcp',
        webOrigin: ' ',
        siteOrigin: 'https://s',
      },
      '"webOrigin"',
    ],
  ])(
    'fails loudly inside the shell with %s, never taking the development origin',
    (_, config, name) => {
      window.__BREVORA_IPC__ = { label: 'main', config: config as never, listen: () => () => {} };
      expect(() => appConfig()).toThrow(name);
      expect(() => makeSessionClient(SESSION, { fetchImpl: createFakeTransport().fetch })).toThrow(
        name,
      );
    },
  );
});

describe('makeSessionClient', () => {
  it('sends the session token and the desktop client name to the API base URL', async () => {
    const transport = createFakeTransport();
    const client = makeSessionClient(SESSION, {
      fetchImpl: transport.fetch,
      getUserId: async () => 'u9',
    });
    await client.createTask({ projectId: 'p', title: 'T' });
    expect(transport.requests[0]).toMatchObject({
      url: 'http://localhost:3001/api/tasks',
      headers: { Authorization: 'Bearer at-1', 'X-Brevora-Client': 'desktop' },
    });
    expect(transport.bodyOf()).toMatchObject({ assigneeId: 'u9' });
  });

  it('downloads through fetch_bytes inside the shell', async () => {
    withShell({ apiBaseUrl: 'https://api.example/api' }, [5, 6]);
    const transport = createFakeTransport();
    const client = makeSessionClient(SESSION, { fetchImpl: transport.fetch });
    expect(Array.from(await client.downloadTaskAttachment('t', 'a'))).toEqual([5, 6]);
    expect(transport.requests).toHaveLength(0);
    const [url, init] = vi.mocked(fetch).mock.calls[0]!;
    expect(url).toBe('ipc://localhost/fetch_bytes');
    expect(JSON.parse(String(init?.body))).toEqual({
      url: 'https://api.example/api/tasks/t/attachments/a/download',
      authorization: 'Bearer at-1',
    });
  });
});
