// multipart/form-data bodies for attachment uploads.

export interface MultipartBody {
  body: Uint8Array<ArrayBuffer>;
  /** The request's Content-Type header value. */
  contentType: string;
}

function randomHex(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid.replace(/-/g, '');
  // No UUID source: two random hexadecimal strings instead.
  return Math.random().toString(16).slice(2) + Math.random().toString(16).slice(2);
}

/** "----brevora" followed by 32 lower-case hexadecimal digits. */
export function makeBoundary(hex: string = randomHex()): string {
  return `----brevora${hex}`;
}

export function buildMultipartBody(
  fieldName: string,
  fileName: string,
  contentType: string,
  bytes: Uint8Array,
  boundary: string = makeBoundary(),
): MultipartBody {
  const safeName = fileName.replace(/["\r\n]/g, '');
  const type = contentType || 'application/octet-stream';
  const head =
    `--${boundary}\r\n` +
    `Content-Disposition: form-data; name="${fieldName}"; filename="${safeName}"\r\n` +
    `Content-Type: ${type}\r\n` +
    `\r\n`;
  const tail = `\r\n--${boundary}--\r\n`;
  const encoder = new TextEncoder();
  const headBytes = encoder.encode(head);
  const tailBytes = encoder.encode(tail);
  const body = new Uint8Array(headBytes.length + bytes.length + tailBytes.length);
  body.set(headBytes, 0);
  body.set(bytes, headBytes.length);
  body.set(tailBytes, headBytes.length + bytes.length);
  return { body, contentType: `multipart/form-data; boundary=${boundary}` };
}
