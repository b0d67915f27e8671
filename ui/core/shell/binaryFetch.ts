// Byte downloads through the shell's `fetch_bytes` command.

import type { FetchBinary } from '../restClient';
import type { Invoke } from './shell';

export const UNEXPECTED_BYTES_SHAPE = 'fetch_bytes returned an unexpected shape';

/** Accepts a binary buffer, a byte array or a list of numbers; anything else is an error. */
export function bytesFromFetchResult(result: unknown): Uint8Array {
  if (result instanceof Uint8Array) return result;
  if (result instanceof ArrayBuffer) return new Uint8Array(result);
  if (ArrayBuffer.isView(result)) {
    return new Uint8Array(result.buffer, result.byteOffset, result.byteLength);
  }
  if (Array.isArray(result) && result.every((n) => typeof n === 'number')) {
    return Uint8Array.from(result as number[]);
  }
  throw new Error(UNEXPECTED_BYTES_SHAPE);
}

/** A FetchBinary over the shell; the shell's errors are passed on unchanged. */
export function createShellFetchBinary(invoke: Invoke): FetchBinary {
  return async (url, token) =>
    bytesFromFetchResult(
      await invoke<unknown>('fetch_bytes', { url, authorization: `Bearer ${token}` }),
    );
}
