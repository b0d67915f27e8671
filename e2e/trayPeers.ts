// Peers of the tray and hotkey tests: a StatusNotifierWatcher/host on the app's session bus,
// an X client that holds the quick-add shortcut before the app starts, and a stand-in desktop
// portal with global shortcuts for Wayland sessions.
import { spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { jsonLines, ROOT, sleep, waitFor } from './basics';

const TOOLS = process.env.BREVORA_BUILD ?? join(ROOT, 'build/dev');
export const SNI_PROBE = join(TOOLS, 'src/tray/brevora-sni-probe');
export const HOTKEY_TOOL = join(TOOLS, 'src/hotkey/brevora-hotkey-tool');
export const PORTAL_PEER = join(TOOLS, 'src/hotkey/brevora-portal-peer');

export interface TrayItem {
  Id: string;
  Title: string;
  ToolTip: { title: string; description: string };
  XAyatanaLabel: string;
  ItemIsMenu: boolean;
  Menu: string;
  IconPixmap: {
    width: number;
    height: number;
    bytes: number;
    pixelsWithAlpha: number;
    /** Spread of luminance when drawn on a black (white) panel; 0: invisible there. */
    contrastOnDark: number;
    contrastOnLight: number;
  }[];
}

export interface MenuEntry {
  id: number;
  label: string;
  enabled: boolean;
  visible: boolean;
}

/** One command line in, one JSON line out: the protocol of the test peers. */
class LinePeer {
  private waiters: ((line: Record<string, unknown>) => void)[] = [];

  protected constructor(protected proc: ChildProcess) {
    jsonLines(proc.stdout!, (line) => this.waiters.shift()?.(line));
  }

  protected next(): Promise<Record<string, unknown>> {
    return new Promise((ok) => this.waiters.push(ok));
  }

  async send(command: string): Promise<Record<string, unknown>> {
    const answer = this.next();
    this.proc.stdin!.write(command + '\n');
    const value = await answer;
    if (typeof value.error === 'string') throw new Error(`${command}: ${value.error}`);
    return value;
  }

  stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    this.proc.stdin!.end();
    this.proc.kill('SIGTERM');
  }
}

/** A StatusNotifierWatcher and host. */
export class SniProbe extends LinePeer {
  /** Takes the watcher's name on the bus of `env`. */
  static async launch(env: Record<string, string>): Promise<SniProbe> {
    const proc = spawn(SNI_PROBE, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    const probe = new SniProbe(proc);
    const ready = await probe.next();
    if (!ready.ready) throw new Error(`the probe did not start: ${JSON.stringify(ready)}`);
    return probe;
  }

  /** The tray host of `app`'s bus (started now if the app has none), once the item registered. */
  static async start(app: { env: Record<string, string>; trayHost?: SniProbe }): Promise<SniProbe> {
    const probe = app.trayHost ?? (await SniProbe.launch(app.env));
    const service = await probe.send('wait-item 10000');
    if (!service.service) throw new Error(`no tray item registered: ${JSON.stringify(service)}`);
    return probe;
  }

  async item(): Promise<TrayItem> {
    return (await this.send('item')) as unknown as TrayItem;
  }

  async menu(): Promise<MenuEntry[]> {
    return waitFor('the tray menu', async () => {
      const items = (await this.send('menu')).items as MenuEntry[];
      return items.length > 0 && items;
    });
  }

  async click(label: string) {
    await this.send(`click ${label}`);
  }
}

export interface PortalBinding {
  app_id: string;
  session: string;
  shortcuts: { id: string; description: string; preferred_trigger: string }[];
}

/** The desktop portal of a Wayland session, with global shortcuts, on the bus of `env`. */
export class PortalPeer extends LinePeer {
  /** Takes the portal's name; with `decline`, the user turns the shortcut down. */
  static async launch(env: Record<string, string>, decline = false): Promise<PortalPeer> {
    const proc = spawn(PORTAL_PEER, decline ? ['--decline'] : [], {
      env,
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const peer = new PortalPeer(proc);
    const ready = await peer.next();
    if (!ready.ready) throw new Error(`the portal did not start: ${JSON.stringify(ready)}`);
    return peer;
  }

  /** What the app asked the portal to bind, once it has. */
  async binding(timeoutMs = 15_000): Promise<PortalBinding> {
    return (await this.send(`wait-bind ${timeoutMs}`)) as unknown as PortalBinding;
  }

  /** Sends Activated (then Deactivated) as a press of the shortcut; answers when it was sent. */
  async activate(token = ''): Promise<number> {
    return (await this.send(`activate ${token}`.trim())).sentMs as number;
  }

  /** Ends the app's shortcut session from the portal's side (its Closed signal). */
  async closeSession() {
    await this.send('close');
  }
}

/**
 * Another X client holding Control+Shift+Space (with the lock variants) until stopped. An app
 * from an earlier test may still be letting go of the same grab, so a refusal is retried.
 */
export async function holdShortcut(env: Record<string, string>): Promise<() => void> {
  const deadline = Date.now() + 10_000;
  for (;;) {
    const proc = spawn(HOTKEY_TOOL, ['grab'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    proc.stdout!.on('data', (c) => (out += c));
    const result = await waitFor(
      'the other client to grab the shortcut',
      () => (out.includes('grabbed') ? 'grabbed' : out.includes('refused') ? 'refused' : false),
      5000,
    );
    if (result === 'grabbed') {
      return () => {
        proc.stdin!.end();
        proc.kill('SIGTERM');
      };
    }
    if (Date.now() > deadline) throw new Error('another client kept the shortcut grabbed');
    await sleep(200);
  }
}
