// @vitest-environment node
import {
  bytesFromFetchResult,
  createShellFetchBinary,
  UNEXPECTED_BYTES_SHAPE,
} from './shell/binaryFetch';
import { buildMultipartBody, makeBoundary } from './multipart';
import {
  BODY_DIGEST_HEADER,
  createRestClient,
  type FetchImpl,
  type RestClientOptions,
} from './restClient';
import { createFakeTransport, fakeResponse } from './testing/fakeTransport';

const BASE = 'http://localhost:3001/api';

function setup(overrides: Partial<RestClientOptions> = {}) {
  const transport = createFakeTransport();
  const logError = vi.fn();
  const client = createRestClient({
    baseUrl: `${BASE}//`,
    getToken: () => 'tok',
    fetchImpl: transport.fetch,
    clientName: 'desktop',
    logError,
    ...overrides,
  });
  return { client, transport, logError };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('JSON requests', () => {
  it('sends the token, client header and JSON body to base URL + path', async () => {
    const { client, transport } = setup();
    transport.answer({ status: 201, body: { id: 1 } });
    await expect(
      client.requestJson('/tasks?x=1', { method: 'POST', body: { title: 'T' } }),
    ).resolves.toEqual({ id: 1 });
    const [req] = transport.requests;
    expect(req).toMatchObject({
      url: `${BASE}/tasks?x=1`,
      method: 'POST',
      headers: {
        Authorization: 'Bearer tok',
        'X-Brevora-Client': 'desktop',
        'Content-Type': 'application/json',
      },
      body: '{"title":"T"}',
    });
  });

  it('sends GET without body, content type or client header when none is set', async () => {
    const { client, transport } = setup({ clientName: undefined });
    await client.requestJson('/projects');
    expect(transport.requests[0]!.method).toBe('GET');
    expect(transport.requests[0]!.headers).toEqual({ Authorization: 'Bearer tok' });
    expect(transport.requests[0]).not.toHaveProperty('body');
  });

  it.each([null, undefined, ''])(
    'refuses with NO_TOKEN before sending when the token is %j',
    async (token) => {
      const { client, transport } = setup({ getToken: async () => token });
      await expect(client.requestJson('/x')).rejects.toEqual({
        status: 401,
        code: 'NO_TOKEN',
        message: 'Not signed in.',
      });
      expect(transport.requests).toHaveLength(0);
    },
  );

  it.each([
    ['a reused GET with the same text', 'GET', true, '{"a":[1]}', true],
    ['a reused GET with other text', 'GET', true, '{"a":[2]}', false],
    ['a GET not reused', 'GET', false, '{"a":[1]}', false],
    ['a reused PUT', 'PUT', true, '{"a":[1]}', false],
  ])('gives the last value again only for %s', async (_, method, reuse, second, same) => {
    const { client, transport } = setup();
    transport.answer({ status: 200, rawBody: '{"a":[1]}' }, { status: 200, rawBody: second });
    const first = await client.requestJson('/x', { method, reuse });
    const again = await client.requestJson('/x', { method, reuse });
    expect(again === first).toBe(same);
    expect(again).toEqual(JSON.parse(second));
  });

  describe('a polled GET over a transport that names digests', () => {
    // Answers as the shell's bridge does: the body's digest in a header, and 304 without the
    // body when the client already holds it.
    function digestTransport(bodies: string[]) {
      const sameAs: (string | undefined)[] = [];
      const fetchImpl: FetchImpl = async (_url, init) => {
        sameAs.push(init.sameAs);
        const body = bodies.shift()!;
        const digest = `sha:${body}`;
        const status = init.sameAs === digest ? 304 : 200;
        const digestHeader = (name: string) => (name === BODY_DIGEST_HEADER ? digest : null);
        return {
          ...fakeResponse(status, status === 304 ? '' : body),
          headers: { get: digestHeader },
        };
      };
      return { fetchImpl, sameAs };
    }

    it('asks with the digest it holds and gives the same value for a 304', async () => {
      const transport = digestTransport(['{"a":1}', '{"a":1}', '{"a":2}', '{"a":2}']);
      const { client } = setup({ fetchImpl: transport.fetchImpl });
      const values = [];
      for (let i = 0; i < 4; i++) values.push(await client.requestJson('/x', { reuse: true }));
      expect(transport.sameAs).toEqual(['', 'sha:{"a":1}', 'sha:{"a":1}', 'sha:{"a":2}']);
      expect(values).toEqual([{ a: 1 }, { a: 1 }, { a: 2 }, { a: 2 }]);
      expect(values[1]).toBe(values[0]);
      expect(values[3]).toBe(values[2]);
    });

    it('asks nothing for a request not reused, and takes a 304 to it as a failure', async () => {
      const transport = digestTransport(['{"a":1}']);
      const fetchImpl: FetchImpl = async (url, init) => ({
        ...(await transport.fetchImpl(url, init)),
        status: 304,
        ok: false,
      });
      const { client } = setup({ fetchImpl });
      await expect(client.requestJson('/x')).rejects.toMatchObject({ status: 304 });
      expect(transport.sameAs).toEqual([undefined]);
    });
  });

  it('yields nothing for 204 without reading the body', async () => {
    const { client, transport } = setup();
    transport.answer({ status: 204, failRead: true });
    await expect(client.requestJson('/tasks/1', { method: 'DELETE' })).resolves.toBeUndefined();
  });

  it('fails with a plain parse error on a success body that is not JSON', async () => {
    const { client, transport } = setup();
    transport.answer({ status: 200, rawBody: '<html>' });
    await expect(client.requestJson('/x')).rejects.toBeInstanceOf(SyntaxError);
  });

  it('throws a ServiceError and logs at most 500 characters of the body', async () => {
    const { client, transport, logError } = setup();
    const body = JSON.stringify({ error: 'Nope', code: 'ORG_SUSPENDED', pad: 'x'.repeat(900) });
    transport.answer({ status: 403, rawBody: body });
    await expect(client.requestJson('/tasks/mine?limit=50')).rejects.toEqual({
      status: 403,
      code: 'ORG_SUSPENDED',
      message: 'Nope',
      data: JSON.parse(body),
    });
    expect(logError).toHaveBeenCalledWith(
      '[brevora-rest] GET /tasks/mine?limit=50 -> HTTP 403',
      body.slice(0, 500),
    );
  });

  it.each([
    ['not JSON', { status: 422, rawBody: 'Unprocessable' }, 'Request failed (HTTP 422)', null],
    [
      'unreadable',
      { status: 502, rawBody: 'x', failRead: true },
      'Request failed (HTTP 502)',
      null,
    ],
  ])('reads a %s error body as no data', async (_, answer, message, data) => {
    const { client, transport } = setup();
    transport.answer(answer);
    await expect(client.requestJson('/x')).rejects.toEqual({
      status: answer.status,
      code: null,
      message,
      data,
    });
  });

  it('passes a transport failure on unchanged', async () => {
    const { client, transport, logError } = setup();
    const failure = new TypeError('Load failed');
    transport.answer({ error: failure });
    await expect(client.requestJson('/x')).rejects.toBe(failure);
    expect(logError).not.toHaveBeenCalled();
  });
});

describe('time-outs and aborts', () => {
  it('aborts the exchange, logs and throws TIMEOUT when the timer fires first', async () => {
    vi.useFakeTimers();
    const { client, transport, logError } = setup({ timeoutMs: 5000 });
    transport.answer({ hang: true });
    const pending = client.requestJson('/tasks/mine?limit=50');
    const outcome = expect(pending).rejects.toEqual({
      status: 0,
      code: 'TIMEOUT',
      message: 'The request timed out. Please check your connection and try again.',
    });
    await vi.advanceTimersByTimeAsync(4999);
    expect(transport.requests[0]!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(transport.requests[0]!.aborted).toBe(true);
    expect(logError).toHaveBeenCalledWith(
      '[brevora-rest] GET /tasks/mine?limit=50 -> timed out after 5000ms',
    );
  });

  it('uses the call time-out over the default, and 12 s when neither is given', async () => {
    vi.useFakeTimers();
    const { client, transport } = setup();
    transport.answer({ hang: true }, { hang: true });
    const ai = client.requestJson('/ai', { method: 'POST', timeoutMs: 45_000 }).catch((e) => e);
    const plain = client.requestJson('/plain').catch((e) => e);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(transport.requests.map((r) => r.aborted)).toEqual([false, true]);
    await vi.advanceTimersByTimeAsync(33_000);
    expect(transport.requests.map((r) => r.aborted)).toEqual([true, true]);
    expect(await ai).toMatchObject({ code: 'TIMEOUT' });
    expect(await plain).toMatchObject({ code: 'TIMEOUT' });
  });

  it('surfaces a time-out while reading the body as a plain failure', async () => {
    vi.useFakeTimers();
    const { client, transport, logError } = setup({ timeoutMs: 1000 });
    transport.answer({ hangBody: true, status: 200 });
    const pending = client.requestJson('/x').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(1000);
    const failure = await pending;
    expect(failure).toBeInstanceOf(Error);
    expect(failure).not.toHaveProperty('code', 'TIMEOUT');
    expect(logError).not.toHaveBeenCalled();
  });

  it('settles with TIMEOUT even when the transport ignores the abort', async () => {
    vi.useFakeTimers();
    const { client } = setup({
      timeoutMs: 2000,
      fetchImpl: () => new Promise(() => {}),
    });
    const pending = client.requestJson('/deaf').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(2000);
    expect(await pending).toMatchObject({ code: 'TIMEOUT' });
  });

  it('disarms the timer once answered', async () => {
    vi.useFakeTimers();
    const { client } = setup();
    await client.requestJson('/x');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('passes a caller abort on to the transport unchanged', async () => {
    const { client, transport } = setup();
    transport.answer({ hang: true });
    const controller = new AbortController();
    const pending = client.requestJson('/x', { signal: controller.signal });
    await Promise.resolve();
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
    expect(transport.requests[0]!.aborted).toBe(true);
  });
});

describe('raw requests, uploads and downloads', () => {
  it('sends the bytes unchanged with the given content and accept types', async () => {
    const { client, transport } = setup();
    transport.answer({ status: 200, rawBody: 'raw' });
    const bytes = new Uint8Array([1, 2, 3]);
    const response = await client.requestRaw('/upload', {
      method: 'PUT',
      body: bytes,
      contentType: 'application/pdf',
      accept: 'text/plain',
    });
    expect(await response.text()).toBe('raw');
    expect(transport.requests[0]).toMatchObject({
      method: 'PUT',
      body: bytes,
      headers: { 'Content-Type': 'application/pdf', Accept: 'text/plain' },
    });
  });

  it('times raw requests out after 60 s whatever the default', async () => {
    vi.useFakeTimers();
    const { client, transport } = setup({ timeoutMs: 1000 });
    transport.answer({ hang: true });
    const pending = client.requestRaw('/big').catch((e) => e);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(transport.requests[0]!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toMatchObject({ code: 'TIMEOUT' });
  });

  it('uploads accepting JSON and parses the answer', async () => {
    const { client, transport } = setup();
    transport.answer({ status: 201, body: { id: 'a1' } });
    const body = new Uint8Array([9]);
    await expect(
      client.upload('/tasks/1/attachments', body, 'multipart/form-data; boundary=b'),
    ).resolves.toEqual({ id: 'a1' });
    expect(transport.requests[0]!.headers).toMatchObject({
      Accept: 'application/json',
      'Content-Type': 'multipart/form-data; boundary=b',
    });
  });

  it('downloads bytes with a raw GET without the shell', async () => {
    const { client, transport } = setup();
    transport.answer({ status: 200, rawBody: new Uint8Array([0, 255, 7]) });
    expect(Array.from(await client.downloadBytes('/tasks/1/attachments/2/download'))).toEqual([
      0, 255, 7,
    ]);
    expect(transport.requests[0]!.url).toBe(`${BASE}/tasks/1/attachments/2/download`);
  });

  it('downloads through fetchBinary with the full URL and token when in the shell', async () => {
    const fetchBinary = vi.fn(async () => new Uint8Array([1]));
    const { client, transport } = setup({ fetchBinary });
    await client.downloadBytes('/f');
    expect(fetchBinary).toHaveBeenCalledWith(`${BASE}/f`, 'tok');
    expect(transport.requests).toHaveLength(0);
    const noToken = setup({ fetchBinary, getToken: () => null });
    await expect(noToken.client.downloadBytes('/f')).rejects.toMatchObject({ code: 'NO_TOKEN' });
  });
});

describe('fetch_bytes results', () => {
  it.each([
    ['a byte array', new Uint8Array([1, 2])],
    ['a buffer', new Uint8Array([1, 2]).buffer],
    ['a list of numbers', [1, 2]],
    ['another view', new DataView(new Uint8Array([0, 1, 2]).buffer, 1)],
  ])('accepts %s', (_, result) => {
    expect(Array.from(bytesFromFetchResult(result))).toEqual([1, 2]);
  });

  it.each([['text'], [{ 0: 1 }], [null], [[1, 'x']]])('refuses %j', (result) => {
    expect(() => bytesFromFetchResult(result)).toThrow(UNEXPECTED_BYTES_SHAPE);
  });

  it('calls fetch_bytes with url and authorization and passes its errors on', async () => {
    const invoke = vi
      .fn()
      .mockResolvedValueOnce([7])
      .mockRejectedValueOnce('fetch_bytes: HTTP 401');
    const fetchBinary = createShellFetchBinary(invoke);
    expect(Array.from(await fetchBinary('https://x/f', 'tok'))).toEqual([7]);
    expect(invoke).toHaveBeenCalledWith('fetch_bytes', {
      url: 'https://x/f',
      authorization: 'Bearer tok',
    });
    await expect(fetchBinary('https://x/f', 'tok')).rejects.toBe('fetch_bytes: HTTP 401');
  });
});

describe('multipart body', () => {
  it('frames the file with CRLF lines and strips quotes from the name', () => {
    const boundary = makeBoundary('0123456789abcdef0123456789abcdef');
    const { body, contentType } = buildMultipartBody(
      'file',
      'my "report"\r\n.pdf',
      '',
      new Uint8Array([0x41, 0x42]),
      boundary,
    );
    expect(contentType).toBe(`multipart/form-data; boundary=${boundary}`);
    expect(new TextDecoder().decode(body)).toBe(
      `--${boundary}\r\n` +
        'Content-Disposition: form-data; name="file"; filename="my report.pdf"\r\n' +
        'Content-Type: application/octet-stream\r\n\r\n' +
        'AB' +
        `\r\n--${boundary}--\r\n`,
    );
  });

  it('makes a boundary of 32 lower-case hexadecimal digits', () => {
    expect(makeBoundary()).toMatch(/^----brevora[0-9a-f]{32}$/);
  });

  it('keeps binary bytes intact', () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
    const { body } = buildMultipartBody('file', 'b.bin', 'application/x', bytes, 'B');
    const start = body.length - bytes.length - '\r\n--B--\r\n'.length;
    expect(Array.from(body.slice(start, start + 256))).toEqual(Array.from(bytes));
  });
});
