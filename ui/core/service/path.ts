// Service paths: every value put into a path is percent-encoded, so an id can never reach
// another resource by holding "/", "?", "#" or "..".

/** `apiPath\`/tasks/${id}/attachments\``: the literal parts as written, each value encoded. */
export function apiPath(
  parts: TemplateStringsArray,
  ...values: readonly (string | number)[]
): string {
  let path = parts[0] ?? '';
  values.forEach((value, i) => {
    path += encodeSegment(String(value)) + (parts[i + 1] ?? '');
  });
  return path;
}

/** One path segment; "." and ".." are encoded too, since a URL parser would resolve them. */
function encodeSegment(value: string): string {
  const encoded = encodeURIComponent(value);
  if (encoded === '.') return '%2E';
  if (encoded === '..') return '%2E%2E';
  return encoded;
}
