// The only way the interface reaches the native shell: named commands over the `ipc:` scheme,
// and events the shell sends to the page.

export interface ShellConfig {
  apiBaseUrl: string;
  mcpUrl: string;
  webOrigin: string;
  siteOrigin: string;
  devApiOrigin: string;
  productName: string;
  version: string;
}

interface ShellBridge {
  label: string;
  config: ShellConfig;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __BREVORA_IPC__?: ShellBridge;
  }
}

/** A shell command caller: `invoke` in the app, a fake in tests. */
export type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

const IPC_ORIGIN = 'ipc://localhost';

function bridge(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__BREVORA_IPC__;
}

/** True when the page runs inside the desktop shell. */
export function isInShell(): boolean {
  return bridge() !== undefined;
}

/** The label of the window this page runs in, or undefined when it cannot be read. */
export function windowLabel(): string | undefined {
  const label = bridge()?.label;
  return typeof label === 'string' ? label : undefined;
}

/** The build's fixed settings, as the shell reports them. */
export function shellConfig(): ShellConfig | undefined {
  return bridge()?.config;
}

/**
 * Calls a shell command. Resolves with its result (an ArrayBuffer for raw-byte results);
 * rejects with the command's error text, always a string.
 */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!isInShell()) {
    throw `${command}: not running inside the desktop shell`;
  }
  let response: Response;
  try {
    // text/plain keeps the request "simple", so no preflight precedes it.
    response = await fetch(`${IPC_ORIGIN}/${encodeURIComponent(command)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify(args),
    });
  } catch (err) {
    throw `${command}: ${err instanceof Error ? err.message : String(err)}`;
  }
  if (response.status === 200) {
    const type = response.headers.get('Content-Type') ?? '';
    if (type.startsWith('application/octet-stream')) {
      return (await response.arrayBuffer()) as T;
    }
    return (await response.json()) as T;
  }
  const body = await response.text();
  let message: unknown = body;
  try {
    message = JSON.parse(body);
  } catch {
    // not JSON: keep the raw text
  }
  throw typeof message === 'string' ? message : body;
}

/** Listens to a shell event; returns the function that stops listening. */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, (payload) => handler(payload as T));
}
