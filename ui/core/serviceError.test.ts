// @vitest-environment node
import {
  failureMessage,
  httpError,
  normalizeFailure,
  noTokenError,
  timeoutError,
} from './serviceError';

const ACTION = 'save that change';
const err = (status: number, body: Record<string, unknown> | string = '') =>
  httpError(status, typeof body === 'string' ? body : JSON.stringify(body));

describe('normalizeFailure', () => {
  it.each([
    [
      'a service error',
      err(409, { error: 'Taken', code: 'DUP' }),
      { status: 409, code: 'DUP', message: 'Taken' },
    ],
    [
      'code and message inside data',
      { status: 400, data: { code: 'X', message: 'From data' }, message: 'own' },
      { status: 400, code: 'X', message: 'From data' },
    ],
    [
      'data error wins over data message',
      { data: { error: 'E', message: 'M' } },
      { status: 0, code: null, message: 'E' },
    ],
    [
      'empty texts skipped',
      { status: '500', code: '', message: '', data: { error: '' } },
      { status: 0, code: null, message: null },
    ],
    ['a string', 'boom', { status: 0, code: null, message: 'boom' }],
    ['an empty string', '', { status: 0, code: null, message: null }],
    [
      'a plain Error',
      new TypeError('Load failed'),
      { status: 0, code: null, message: 'Load failed' },
    ],
    ['a number', 42, { status: 0, code: null, message: null }],
    ['nothing', undefined, { status: 0, code: null, message: null }],
  ])('%s', (_, failure, want) => expect(normalizeFailure(failure)).toEqual(want));
});

describe('httpError', () => {
  it.each([
    [
      422,
      'not json',
      { status: 422, code: null, message: 'Request failed (HTTP 422)', data: null },
    ],
    [500, '', { status: 500, code: null, message: 'Request failed (HTTP 500)', data: null }],
    [
      400,
      '{"error":"Bad title","code":7}',
      { status: 400, code: null, message: 'Bad title', data: { error: 'Bad title', code: 7 } },
    ],
    [
      502,
      '"just a string"',
      { status: 502, code: null, message: 'Request failed (HTTP 502)', data: 'just a string' },
    ],
  ])('%d %j', (status, body, want) => expect(httpError(status, body)).toEqual(want));
});

describe('failureMessage', () => {
  it.each([
    [
      'transport failure',
      new TypeError('fetch failed'),
      'Connection error. Please check your network and try again.',
    ],
    [
      'time-out',
      timeoutError(),
      'The request timed out. Please check your connection and try again.',
    ],
    ['no token', noTokenError(), 'Your session expired. Sign in again to continue.'],
    ['401', err(401, { error: 'Nope' }), 'Your session expired. Sign in again to continue.'],
    [
      'expired code on 400',
      err(400, { code: 'OAUTH_TOKEN_EXPIRED' }),
      'Your session expired. Sign in again to continue.',
    ],
    [
      'scope denied with text',
      err(403, { code: 'SCOPE_DENIED', error: 'Scope missing' }),
      'Scope missing',
    ],
    [
      'scope denied without text',
      { status: 403, code: 'PAT_DENIED' },
      `This app is not allowed to ${ACTION}.`,
    ],
    ['403 with text', err(403, { error: 'Admins only' }), 'Admins only'],
    ['403 without text', { status: 403, code: null }, `You do not have permission to ${ACTION}.`],
    ['402 without code', err(402, { error: 'Pay up' }), 'This feature requires a plan upgrade.'],
    [
      '402 quota with text',
      err(402, { code: 'aiQuotaExceeded', error: 'Daily AI limit reached' }),
      'Daily AI limit reached',
    ],
    [
      '402 quota without text',
      { status: 402, code: 'aiQuotaExceeded' },
      'This feature requires a plan upgrade.',
    ],
    [
      '404',
      err(404, { error: 'Task not found' }),
      'That item was not found. It may have been deleted or moved.',
    ],
    ['409 with text', err(409, { error: 'Changed by someone else' }), 'Changed by someone else'],
    [
      '409 without text',
      { status: 409 },
      `Could not ${ACTION}. A conflicting item already exists.`,
    ],
    ['413 with text', err(413, { error: 'Too big' }), 'Too big'],
    ['415 without text', { status: 415 }, 'That file could not be uploaded.'],
    ['400 with text', err(400, { error: 'Title required' }), 'Title required'],
    [
      '400 without text',
      { status: 400 },
      `Could not ${ACTION}. Please check your input and try again.`,
    ],
    [
      '500 with text',
      err(500, { error: 'DB down' }),
      'Something went wrong on the server. Please try again in a moment.',
    ],
    ['503', err(503), 'Something went wrong on the server. Please try again in a moment.'],
    ['422 not json', err(422, '<html>'), 'Request failed (HTTP 422)'],
    [
      'status 0 with unknown code',
      { status: 0, code: 'WEIRD' },
      `Failed to ${ACTION}. Please try again.`,
    ],
  ])('%s', (_, failure, want) => expect(failureMessage(failure, ACTION)).toBe(want));
});
