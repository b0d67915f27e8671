// A desktop notification server on the app's private session bus that records what the app asks
// it to show (the build's brevora-notify-peer).
import { spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { jsonLines, ROOT, sleep, waitFor } from './basics';

const TOOLS = process.env.BREVORA_BUILD ?? join(ROOT, 'build/dev');
export const NOTIFY_PEER = join(TOOLS, 'src/services/brevora-notify-peer');

export interface Shown {
  summary: string;
  body: string;
}

/** Everything else a notification carried. */
export interface ShownDetail extends Shown {
  id: number;
  app_icon: string;
  /** Notify's flat (key, label) list. */
  actions: string[];
  desktop_entry: string;
}

export class NotifyPeer {
  readonly shown: Shown[] = [];
  readonly details: ShownDetail[] = [];
  private invoked: number | null = null;
  /** How many times the app asked what the server can do. */
  capabilityQueries = 0;
  private advertised: string[] | null = null;
  private ready = false;
  private failure: string | null = null;

  private constructor(private proc: ChildProcess) {
    jsonLines(proc.stdout!, (line) => {
      if (line.ready) this.ready = true;
      else if (typeof line.error === 'string') this.failure = line.error;
      else if (line.asked === 'GetCapabilities') this.capabilityQueries += 1;
      else if (Array.isArray(line.capabilities)) this.advertised = line.capabilities as string[];
      else if (typeof line.invoked === 'number') this.invoked = line.invoked;
      else {
        const detail = line as unknown as ShownDetail;
        this.shown.push({ summary: detail.summary, body: detail.body });
        this.details.push(detail);
      }
    });
  }

  /** Takes org.freedesktop.Notifications on the bus of `env`. */
  static async start(env: Record<string, string>): Promise<NotifyPeer> {
    const proc = spawn(NOTIFY_PEER, [], {
      env: { ...process.env, ...env },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const peer = new NotifyPeer(proc);
    await waitFor('the notification server', () => {
      if (peer.failure) throw new Error(peer.failure);
      return peer.ready;
    });
    return peer;
  }

  /** Advertises these capabilities from now on (at first only "body"). */
  async advertise(capabilities: string[]): Promise<void> {
    this.advertised = null;
    this.proc.stdin!.write(`capabilities ${capabilities.join(',')}\n`);
    await waitFor('the notification server to take its capabilities', () => {
      if (this.failure) throw new Error(this.failure);
      return this.advertised !== null;
    });
  }

  /** Sends ActionInvoked for notification `id`, as a click on it does (`key` "default"). */
  async invoke(id: number, key = 'default'): Promise<void> {
    this.invoked = null;
    this.proc.stdin!.write(`invoke ${id} ${key}\n`);
    await waitFor('the notification server to send the click', () => {
      if (this.failure) throw new Error(this.failure);
      return this.invoked === id;
    });
  }

  /** Waits until `count` notifications in all were shown; returns them. */
  waitForCount(count: number, timeoutMs = 15_000): Promise<Shown[]> {
    return waitFor(
      `${count} desktop notification(s), have ${JSON.stringify(this.shown)}`,
      () => this.shown.length >= count && [...this.shown],
      timeoutMs,
      100,
    );
  }

  /** Checks that nothing more than `count` arrives within `ms`. */
  async expectNoMoreThan(count: number, ms: number): Promise<Shown[]> {
    await sleep(ms);
    if (this.shown.length > count) {
      throw new Error(`unexpected notifications: ${JSON.stringify(this.shown.slice(count))}`);
    }
    return [...this.shown];
  }

  async stop() {
    this.proc.stdin!.end();
    await waitFor(
      'the notification server to end',
      () => this.proc.exitCode !== null || this.proc.signalCode !== null,
      5000,
    ).catch(() => this.proc.kill('SIGKILL'));
  }
}
