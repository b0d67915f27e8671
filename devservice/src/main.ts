import { homedir } from 'node:os';
import { join, resolve } from 'node:path';
import { startDevService } from './server.js';

const env = process.env;
const flag = (v: string | undefined): boolean => v === '1' || v === 'true';
// npm runs workspace scripts inside the workspace; relative paths mean the caller's folder.
const fromCaller = (p: string): string => resolve(env.INIT_CWD || process.cwd(), p);
const dataHome = env.XDG_DATA_HOME || join(homedir(), '.local', 'share');
const port = env.PORT ? Number(env.PORT) : 3001;
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`devservice: PORT must be a port number, not ${env.PORT}`);
  process.exit(2);
}

try {
  const service = await startDevService({
    port,
    dbPath: env.DEVSERVICE_DB
      ? fromCaller(env.DEVSERVICE_DB)
      : join(dataHome, 'brevora-devservice', 'devservice.sqlite'),
    autoApprove: flag(env.DEVSERVICE_AUTO_APPROVE),
    admin: flag(env.DEVSERVICE_ADMIN),
    updatesDir: env.DEVSERVICE_UPDATES ? fromCaller(env.DEVSERVICE_UPDATES) : null,
    log: flag(env.DEVSERVICE_LOG),
  });
  console.log(`devservice listening on ${service.url}`);
  const stop = (): void => {
    void service.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
} catch (e) {
  console.error(`devservice: could not start: ${e instanceof Error ? e.message : String(e)}`);
  process.exit(1);
}
