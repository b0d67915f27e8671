// The stand-in Settings portal of the desktop suite (the build's brevora-settings-portal-peer):
// publishes the desktop's appearance on the app's bus and changes it while the app runs.
import { spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { jsonLines, ROOT, waitFor } from './basics';

const TOOLS = process.env.BREVORA_BUILD ?? join(ROOT, 'build/dev');
export const SETTINGS_PORTAL_PEER = join(TOOLS, 'src/platform/brevora-settings-portal-peer');

export interface PortalStart {
  colorScheme?: number;
  reducedMotion?: number;
  /** Only the older Read, with its doubly wrapped value. */
  legacy?: boolean;
}

export class SettingsPortal {
  private lines: Record<string, unknown>[] = [];

  private constructor(private proc: ChildProcess) {
    jsonLines(proc.stdout!, (line) => this.lines.push(line));
  }

  /** Takes org.freedesktop.portal.Desktop on the bus of `env`. */
  static async start(env: Record<string, string>, start: PortalStart = {}) {
    const args: string[] = [];
    if (start.colorScheme !== undefined) args.push('--color-scheme', String(start.colorScheme));
    if (start.reducedMotion !== undefined) {
      args.push('--reduced-motion', String(start.reducedMotion));
    }
    if (start.legacy) args.push('--legacy');
    const proc = spawn(SETTINGS_PORTAL_PEER, args, {
      env: { ...process.env, ...env },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const portal = new SettingsPortal(proc);
    const ready = await portal.answer('the settings portal to start');
    if (!ready.ready)
      throw new Error(`the settings portal did not start: ${JSON.stringify(ready)}`);
    return portal;
  }

  private async answer(what: string) {
    const line = await waitFor(what, () => this.lines.shift() ?? false, 10_000, 20);
    if (typeof line.error === 'string') throw new Error(`${what}: ${line.error}`);
    return line;
  }

  private async send(command: string) {
    this.proc.stdin!.write(`${command}\n`);
    return this.answer(`the settings portal to answer "${command}"`);
  }

  /** Changes a setting of org.freedesktop.appearance and sends SettingChanged. */
  async set(key: 'color-scheme' | 'reduced-motion', value: number) {
    await this.send(`set ${key} ${value}`);
  }

  /** What the app has read so far ("ReadOne color-scheme", "Read reduced-motion", ...). */
  async reads(): Promise<string[]> {
    return (await this.send('reads')).reads as string[];
  }

  async stop() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    this.proc.stdin!.end();
    await waitFor('the settings portal to end', () => this.proc.exitCode !== null, 5000).catch(() =>
      this.proc.kill('SIGKILL'),
    );
  }
}
