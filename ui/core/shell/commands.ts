// The shell's commands by name, with what each takes and answers. A call written through
// `command` cannot misspell a name or pass the wrong arguments; answers the shell may send in
// other shapes are typed `unknown` and read by their callers.

import type { StoredToken } from '../records';
import { invoke as shellInvoke, type Invoke } from './shell';

type NoArgs = Record<string, never>;

export interface ShellCommands {
  'opener.open_url': { args: { url: string }; result: void };
  'clipboard.write_text': { args: { text: string }; result: void };
  'app.version': { args: NoArgs; result: unknown };
  'updater.check': { args: NoArgs; result: { version?: unknown } | null };
  'updater.download_and_install': { args: { version: string }; result: void };
  'updater.install_kind': { args: NoArgs; result: unknown };
  update_tray: { args: { tooltip: string; title: string }; result: void };
  hide_quick_add: { args: NoArgs; result: void };
  hotkey_status: { args: NoArgs; result: unknown };
  get_startup_state: { args: NoArgs; result: unknown };
  set_startup_enabled: { args: { enabled: boolean }; result: unknown };
  start_oauth_listener: { args: NoArgs; result: unknown };
  await_oauth_redirect: { args: { state?: string }; result: string };
  cancel_oauth_listener: { args: { port?: number }; result: void };
  save_token: { args: { token: StoredToken }; result: void };
  load_token: { args: { orgId: string | null }; result: StoredToken | null };
  clear_token: { args: { orgId: string }; result: void };
  get_active_org: { args: NoArgs; result: string | null };
  set_active_org: { args: { orgId: string }; result: void };
  clear_active_org: { args: NoArgs; result: void };
  fetch_bytes: { args: { url: string; authorization: string }; result: unknown };
  'http.fetch': { args: Record<string, unknown>; result: unknown };
  'http.cancel': { args: { rid: number }; result: void };
  'window.is_maximized': { args: NoArgs; result: boolean };
  'window.minimize': { args: NoArgs; result: void };
  'window.toggle_maximize': { args: NoArgs; result: void };
  'window.close': { args: NoArgs; result: void };
  'window.start_dragging': { args: NoArgs; result: void };
}

export type ShellCommand = keyof ShellCommands;

/** Calls one command of the table through `call` (the shell by default). */
export function command<K extends ShellCommand>(
  name: K,
  ...[args, call = shellInvoke]: ShellCommands[K]['args'] extends NoArgs
    ? [args?: NoArgs, call?: Invoke]
    : [args: ShellCommands[K]['args'], call?: Invoke]
): Promise<ShellCommands[K]['result']> {
  return call<ShellCommands[K]['result']>(name, args ?? {});
}

/** Opens a URL with the desktop's default handler. */
export async function openUrl(url: string): Promise<void> {
  await command('opener.open_url', { url });
}

/** Puts text on the clipboard. */
export async function copyText(text: string): Promise<void> {
  await command('clipboard.write_text', { text });
}
