// A child in a process group of its own, and the end of everything in that group. Services a
// D-Bus daemon activates (the accessibility bus launcher, a keyring daemon) join the daemon's
// group and inherit its standard streams: unless they end too, they outlive the run and keep
// its pipes open.
import { spawn, type ChildProcess, type SpawnOptions } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

/** Starts `command` as the leader of a new session and process group. */
export function spawnGroup(command: string, args: string[], options: SpawnOptions): ChildProcess {
  return spawn(command, args, { ...options, detached: true });
}

/** The live (not yet reaped zombie) processes whose process group is `pgid`. */
export function groupMembers(pgid: number): number[] {
  const members: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // "pid (comm) state ppid pgrp ...": the command name may hold spaces and parentheses.
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(pgrp) === pgid && state !== 'Z') members.push(Number(entry));
  }
  return members;
}

function signalGroup(pgid: number, signal: NodeJS.Signals) {
  try {
    process.kill(-pgid, signal);
  } catch {
    /* the group is empty already */
  }
}

/**
 * Ends every process of the child's group: SIGTERM, then SIGKILL for what is left after
 * `graceMs`. Resolves once none is left; the child's pipes are closed on our side.
 */
export async function endGroup(child: ChildProcess, graceMs = 3000): Promise<void> {
  const pgid = child.pid;
  if (pgid === undefined) return;
  signalGroup(pgid, 'SIGTERM');
  const deadline = Date.now() + graceMs;
  while (groupMembers(pgid).length > 0) {
    if (Date.now() > deadline) {
      signalGroup(pgid, 'SIGKILL');
      if (Date.now() > deadline + 2000) break;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  for (const stream of [child.stdin, child.stdout, child.stderr]) stream?.destroy();
}
