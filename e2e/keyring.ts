// A private D-Bus session for the app, with or without a Secret Service: an unlocked
// gnome-keyring-daemon whose keyrings live in a throw-away folder, so the user's own keyring is
// never touched. Pass `env` to App.start.
import { execFile, execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './harness';
import { endGroup, spawnGroup } from './processGroup';

export const SERVICE = 'com.brevora.tasks';

// A session bus that activates nothing: the Secret Service cannot be reached on it.
const BARE_BUS_CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

export interface SessionBus {
  env: Record<string, string>;
  stop(): Promise<void>;
}

export interface Keyring extends SessionBus {
  /** The secret stored for an account, or null. */
  lookup(account: string): string | null;
  /** Writes a raw secret for an account, as another program could. */
  store(account: string, secret: string): void;
  /** How many items carry our service and this account. */
  count(account: string): number;
}

async function startBus(dir: string, withActivation: boolean) {
  const env: Record<string, string> = {
    ...(process.env as Record<string, string>),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_RUNTIME_DIR: join(dir, 'runtime'),
  };
  mkdirSync(env.XDG_DATA_HOME!, { recursive: true, mode: 0o700 });
  mkdirSync(env.XDG_RUNTIME_DIR!, { recursive: true, mode: 0o700 });
  const args = ['--nofork', '--print-address=1'];
  if (withActivation) {
    args.unshift('--session');
  } else {
    const config = join(dir, 'bare-bus.conf');
    writeFileSync(config, BARE_BUS_CONFIG);
    args.unshift(`--config-file=${config}`);
  }
  const bus = spawnGroup('dbus-daemon', args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  bus.stdout!.on('data', (chunk) => (out += chunk));
  const address = await waitFor(
    'the D-Bus session address',
    () => out.includes('\n') && out.trim(),
  );
  env.DBUS_SESSION_BUS_ADDRESS = address;
  return { env, bus };
}

function stopper(dir: string, bus: ChildProcess, procs: ChildProcess[] = []) {
  return async () => {
    for (const p of procs.reverse()) {
      if (p.exitCode === null && p.signalCode === null) {
        p.kill('SIGTERM');
        await waitFor(
          'a helper process to end',
          () => p.exitCode !== null || p.signalCode !== null,
          5000,
        ).catch(() => p.kill('SIGKILL'));
      }
    }
    // The bus last, with whatever it activated.
    await endGroup(bus);
    rmSync(dir, { recursive: true, force: true });
  };
}

/** A session bus on which no Secret Service answers. */
export async function startBareSession(): Promise<SessionBus> {
  const dir = mkdtempSync(join(tmpdir(), 'brevora-bus-'));
  const { env, bus } = await startBus(dir, false);
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS! },
    stop: stopper(dir, bus),
  };
}

/** A session bus with an unlocked gnome-keyring-daemon on it. */
export async function startKeyring(password = 'brevora-e2e-password'): Promise<Keyring> {
  const dir = mkdtempSync(join(tmpdir(), 'brevora-keyring-'));
  const { env, bus } = await startBus(dir, true);
  const daemon = spawn(
    'gnome-keyring-daemon',
    ['--foreground', '--unlock', '--components=secrets'],
    {
      env,
      stdio: ['pipe', 'ignore', 'ignore'],
    },
  );
  daemon.stdin!.end(password);
  // Asynchronous, so the password is written while we wait for the name.
  await promisify(execFile)(
    'gdbus',
    ['wait', '--session', '--timeout', '15', 'org.freedesktop.secrets'],
    { env },
  ).catch(async (err: unknown) => {
    await stopper(dir, bus, [daemon])();
    throw err;
  });

  const tool = (args: string[], input?: string) =>
    execFileSync('secret-tool', args, { env, input, stdio: ['pipe', 'pipe', 'ignore'] }).toString();
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS! },
    lookup(account) {
      try {
        return tool(['lookup', 'service', SERVICE, 'account', account]);
      } catch {
        return null; // secret-tool exits with 1 when nothing matches
      }
    },
    store(account, secret) {
      tool(['store', '--label', `test ${account}`, 'service', SERVICE, 'account', account], secret);
    },
    count(account) {
      try {
        const out = tool(['search', '--all', 'service', SERVICE, 'account', account]);
        return (out.match(/^\[/gm) ?? []).length;
      } catch {
        return 0;
      }
    },
    stop: stopper(dir, bus, [daemon]),
  };
}
