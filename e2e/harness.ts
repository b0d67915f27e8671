// End-to-end harness: the real executable under Xvfb, each start in a private D-Bus session,
// its web views driven through WebKitWebDriver.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, pgrep, ROOT, sleep, waitFor } from './basics';
import { endGroup, spawnGroup } from './processGroup';
import { SniProbe } from './trayPeers';

export { freePort, ROOT, sleep, waitFor };
export const APP = process.env.BREVORA_APP ?? join(ROOT, 'build/dev/brevora-tasks');

export type WindowLabel = 'main' | 'quickadd';

export interface StartOptions {
  args?: string[];
  env?: Record<string, string>;
  /** Drive the web views through WebKitWebDriver (default true). */
  webdriver?: boolean;
  /** Reuse another app's D-Bus session and home (for second-instance tests). */
  shareWith?: App;
  /** Start a tray host on the app's bus before the app, as a desktop has one (default true). */
  trayHost?: boolean;
  /** Runs with the app's environment once its bus is up, before the app starts. */
  beforeLaunch?: (env: Record<string, string>) => Promise<void>;
}

/** A private session bus; the address goes into the app's environment. Services it activates
 * (a keyring daemon, for one) get the app's private home, never the user's. */
async function startSessionBus(home: string): Promise<{ address: string; proc: ChildProcess }> {
  const proc = spawnGroup('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: home,
    },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let out = '';
  proc.stdout!.on('data', (chunk) => (out += chunk));
  const address = await waitFor(
    'the D-Bus session address',
    () => out.includes('\n') && out.trim(),
  );
  return { address, proc };
}

interface WebDriverSession {
  base: string;
  proc: ChildProcess;
}

async function wd<T = unknown>(url: string, method = 'GET', body?: unknown): Promise<T> {
  const res = await fetch(url, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await res.json()) as { value: T & { error?: string; message?: string } };
  if (!res.ok) throw new Error(`WebDriver ${method} ${url}: ${json.value?.message ?? res.status}`);
  return json.value;
}

export class App {
  readonly home: string;
  readonly env: Record<string, string>;
  private stderrText = '';
  private stdoutText = '';
  private bus?: ChildProcess;
  /** The tray host started with the app, if any. */
  trayHost?: SniProbe;
  private proc?: ChildProcess;
  private driver?: WebDriverSession;
  private handles = new Map<WindowLabel, string>();
  private current?: string;
  private exitCode: number | null | undefined = undefined;
  private ownsHome: boolean;

  private constructor(home: string, env: Record<string, string>, ownsHome: boolean) {
    this.home = home;
    this.env = env;
    this.ownsHome = ownsHome;
  }

  /** Starts the executable and waits until both windows' pages have loaded. */
  static async start(options: StartOptions = {}): Promise<App> {
    const shared = options.shareWith;
    const home = shared?.home ?? mkdtempSync(join(tmpdir(), 'brevora-e2e-'));
    let busAddress = shared?.env.DBUS_SESSION_BUS_ADDRESS;
    let bus: ChildProcess | undefined;
    if (!busAddress) {
      const started = await startSessionBus(home);
      busAddress = started.address;
      bus = started.proc;
    }
    const env: Record<string, string> = {
      ...(process.env as Record<string, string>),
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: home,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      NO_AT_BRIDGE: '1',
      ...options.env,
    };
    const app = new App(home, env, !shared);
    app.bus = bus;
    if (!shared && options.trayHost !== false) app.trayHost = await SniProbe.launch(env);
    await options.beforeLaunch?.(env);
    if (options.webdriver === false) {
      app.spawnDirect(options.args ?? []);
    } else {
      await app.spawnWithDriver(options.args ?? []);
    }
    return app;
  }

  private capture(proc: ChildProcess) {
    proc.stdout?.on('data', (c) => (this.stdoutText += c));
    proc.stderr?.on('data', (c) => (this.stderrText += c));
  }

  private spawnDirect(args: string[]) {
    const proc = spawn(APP, args, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.capture(proc);
    proc.on('exit', (code, signal) => (this.exitCode = code ?? (signal ? -1 : null)));
    this.proc = proc;
  }

  private async spawnWithDriver(args: string[]) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: this.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.capture(proc);
    const base = `http://127.0.0.1:${port}`;
    this.driver = { base, proc };
    await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 10_000);
    const session = await wd<{ sessionId: string }>(`${base}/session`, 'POST', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: APP, args },
        },
      },
    });
    this.driver.base = `${base}/session/${session.sessionId}`;
    await this.findWindows();
  }

  private async findWindows() {
    const base = this.driver!.base;
    await waitFor(
      'both windows',
      async () => {
        const handles = await wd<string[]>(`${base}/window/handles`);
        for (const handle of handles) {
          await wd(`${base}/window`, 'POST', { handle });
          this.current = handle;
          const label = await wd<string | null>(`${base}/execute/sync`, 'POST', {
            script:
              'return document.readyState === "complete" && window.__BREVORA_IPC__ ? window.__BREVORA_IPC__.label : null',
            args: [],
          });
          if (label === 'main' || label === 'quickadd') this.handles.set(label, handle);
        }
        return this.handles.size === 2;
      },
      20_000,
      200,
    );
  }

  private async use(label: WindowLabel) {
    if (!this.driver) throw new Error('this app was started without WebDriver');
    const handle = this.handles.get(label);
    if (!handle) throw new Error(`no window ${label}`);
    if (this.current !== handle) {
      await wd(`${this.driver.base}/window`, 'POST', { handle });
      this.current = handle;
    }
    return this.driver.base;
  }

  /** Runs a script body in a window's page (`arguments` holds args) and returns its value. */
  async exec<T>(label: WindowLabel, script: string, ...args: unknown[]): Promise<T> {
    const base = await this.use(label);
    return wd<T>(`${base}/execute/sync`, 'POST', { script, args });
  }

  /** Runs an async script body; its returned promise's value comes back. */
  async execAsync<T>(label: WindowLabel, body: string, ...args: unknown[]): Promise<T> {
    const base = await this.use(label);
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: typeof e === 'string' ? e : String(e) }));`;
    const r = await wd<{ ok: boolean; v?: T; e?: string }>(`${base}/execute/async`, 'POST', {
      script,
      args,
    });
    if (!r.ok) throw new InvokeError(r.e ?? 'unknown error');
    return r.v as T;
  }

  /** A raw WebDriver call on a window's session (`path` below the session, such as /actions). */
  async wd<T = unknown>(label: WindowLabel, path: string, method = 'GET', body?: unknown) {
    const base = await this.use(label);
    return wd<T>(`${base}${path}`, method, body);
  }

  /** The WebDriver id of the first element matching a CSS selector. */
  async element(label: WindowLabel, selector: string): Promise<string> {
    const found = await this.wd<Record<string, string>>(label, '/element', 'POST', {
      using: 'css selector',
      value: selector,
    });
    return Object.values(found)[0]!;
  }

  /** A PNG of a window's web view as WebDriver draws it (the window must be shown). */
  async screenshot(label: WindowLabel): Promise<Buffer> {
    const base = await this.use(label);
    // WebKit answers after the view's next frame, and a page where nothing changes draws none:
    // one pixel at 1% opacity keeps changing until the answer is in.
    await this.exec(
      label,
      `const tick = document.createElement('div');
       tick.id = '__e2e_frame_tick';
       tick.setAttribute('aria-hidden', 'true');
       tick.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none';
       document.body.append(tick);
       let n = 0;
       const step = () => {
         if (!tick.isConnected) return;
         tick.style.background = n++ % 2 ? '#000' : '#fff';
         requestAnimationFrame(step);
       };
       requestAnimationFrame(step);`,
    );
    try {
      return Buffer.from(await wd<string>(`${base}/screenshot`), 'base64');
    } finally {
      await this.exec(label, `document.getElementById('__e2e_frame_tick')?.remove();`);
    }
  }

  /** Resizes a window (outer size) and waits until its page has seen the new width. */
  async setWindowSize(label: WindowLabel, width: number, height: number) {
    const base = await this.use(label);
    const before = await this.exec<number>(label, 'return window.innerWidth');
    try {
      await wd(`${base}/window/rect`, 'POST', { width, height });
    } catch {
      execFileSync('xdotool', ['windowsize', this.xid(label), String(width), String(height)], {
        env: this.env,
      });
    }
    await waitFor(
      'the window to take its new size',
      async () =>
        (await this.exec<number>(label, 'return window.innerWidth')) !== before || before === width,
      10_000,
      100,
    );
  }

  /** Calls a shell command from a window's page, as the interface does. */
  invoke<T>(label: WindowLabel, command: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.execAsync<T>(
      label,
      `const res = await fetch('ipc://localhost/' + encodeURIComponent(args[0]), {
         method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: JSON.stringify(args[1]) });
       const type = res.headers.get('Content-Type') || '';
       if (res.status !== 200) throw JSON.parse(await res.text());
       if (type.startsWith('application/octet-stream')) {
         const bytes = new Uint8Array(await res.arrayBuffer());
         return { bytes: Array.from(bytes), isArrayBuffer: true };
       }
       return res.json();`,
      command,
      args,
    );
  }

  stderr() {
    return this.stderrText;
  }
  stdout() {
    return this.stdoutText;
  }

  waitForStderr(pattern: RegExp, timeoutMs = 10_000) {
    return waitFor(`stderr matching ${pattern}`, () => pattern.test(this.stderrText), timeoutMs);
  }

  /** The X window id of a window, found by its title. */
  xid(label: WindowLabel): string {
    const title = label === 'main' ? 'Brevora Tasks' : 'Quick add';
    const out = execFileSync('xdotool', ['search', '--name', `^${title}$`], { env: this.env })
      .toString()
      .trim()
      .split('\n');
    return out[0]!;
  }

  /** Whether the window is mapped and viewable on the X server. */
  isViewable(label: WindowLabel): boolean {
    try {
      const info = execFileSync('xwininfo', ['-id', this.xid(label)], { env: this.env }).toString();
      return /Map State: IsViewable/.test(info);
    } catch {
      return false;
    }
  }

  xprop(label: WindowLabel): string {
    return execFileSync('xprop', ['-id', this.xid(label)], { env: this.env }).toString();
  }

  /** The app's process id (WebKitWebDriver's child when driven). */
  pid(): number {
    if (!this.driver) return this.proc!.pid!;
    const children = execFileSync('pgrep', ['-P', String(this.driver.proc.pid)])
      .toString()
      .trim()
      .split('\n');
    return Number(children[0]);
  }

  /** Waits until a process of the app has ended (gone, or a zombie its parent has not reaped). */
  static waitForProcessEnd(pid: number, timeoutMs = 10_000) {
    const ended = () => {
      if (!existsSync(`/proc/${pid}`)) return true;
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
    };
    return waitFor(`process ${pid} to end`, ended, timeoutMs);
  }

  exited(): number | null | undefined {
    return this.exitCode;
  }

  waitForExit(timeoutMs = 10_000) {
    return waitFor(
      'the app to exit',
      () => this.exitCode !== undefined && { code: this.exitCode },
      timeoutMs,
    );
  }

  /** Ends the app and everything the harness started for it. */
  async stop() {
    if (this.driver) {
      const pid = this.driver.proc.pid;
      await fetch(this.driver.base, { method: 'DELETE' }).catch(() => {});
      // The app is the driver's child; end it first so it does not outlive the test.
      if (pid) spawn('pkill', ['-TERM', '-P', String(pid)]);
      this.driver.proc.kill('SIGTERM');
      await waitFor(
        'WebKitWebDriver to exit',
        () => this.driver!.proc.exitCode !== null || this.driver!.proc.signalCode !== null,
        5000,
      ).catch(() => this.driver!.proc.kill('SIGKILL'));
    }
    if (this.proc && this.exitCode === undefined) {
      this.proc.kill('SIGTERM');
      await this.waitForExit(5000).catch(() => this.proc!.kill('SIGKILL'));
    }
    this.trayHost?.stop();
    if (this.bus) await endGroup(this.bus);
    // Web processes may still be writing their caches for a moment after the app ends.
    if (this.ownsHome) {
      rmSync(this.home, { recursive: true, force: true, maxRetries: 25, retryDelay: 200 });
    }
  }
}

export class InvokeError extends Error {}

/** The brevora-tasks processes still alive (for checking that a second launch went away). */
export function appProcesses(): number[] {
  return pgrep(['-f', `^${APP}`]);
}
