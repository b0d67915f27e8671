// Fences the shell's folders: a file under src/<folder>/ includes only headers of lib/, of its
// own folder and of the folders its entry below names. A folder without an entry gets no more
// than that, so a new facility starts fenced; an edge is added here, on purpose, or not at all.
// Include paths start at src/ ("tray/tray.h"); "brevora/" is the configuration the build
// generates, open to every folder.
//
//   node scripts/check-includes.mjs          checks every tracked and new source under src/
//   node scripts/check-includes.mjs FILE...  checks these files only
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';

// What each folder may include besides lib/ and itself.
const allowed = {
  // The start-up sequence wires every facility together; only main.cpp includes it.
  app: '*',
  'main.cpp': ['app'],
  lib: [],
  platform: [],
  http: [],
  loopback: [],
  session_store: [],
  tray: [],
  hotkey: [],
  startup: [],
  // The byte fetch and the updater download through the shared HTTP client; the bridge too.
  fetchbytes: ['http'],
  updater: ['http'],
  // url_rules_test holds the byte fetch's allowlist beside the opener's and the bridge's.
  services: ['http', 'fetchbytes'],
  // The per-user copy writes the autostart entry and swaps folders as the updater does.
  install: ['startup', 'updater'],
};
const open = new Set(['lib', 'brevora']);

const root = resolve(dirname(new URL(import.meta.url).pathname), '..');
const files =
  process.argv.length > 2
    ? process.argv.slice(2)
    : execFileSync('git', ['ls-files', '--cached', '--others', '--exclude-standard', 'src/'], {
        cwd: root,
        encoding: 'utf8',
      })
        .split('\n')
        .filter((f) => /\.(cpp|h|hpp|cc)$/.test(f));

const refusals = [];
for (const file of files) {
  const path = file.replace(/^\.\//, '');
  const [top, owner] = path.split('/');
  if (top !== 'src' || owner === undefined) {
    continue;
  }
  const entry = allowed[owner] ?? [];
  const lines = readFileSync(resolve(root, path), 'utf8').split('\n');
  lines.forEach((line, i) => {
    const m = /^\s*#\s*include\s*"([^"]+)"/.exec(line);
    if (!m) {
      return;
    }
    const target = m[1];
    const first = target.includes('/') ? target.split('/')[0] : null;
    if (first === null) {
      refusals.push(`${path}:${i + 1}: "${target}": include paths start at src/ ("folder/file.h")`);
      return;
    }
    if (entry === '*' || open.has(first) || first === owner || entry.includes(first)) {
      return;
    }
    const may = ['lib', ...(owner.includes('.') ? [] : [owner]), ...entry].join(', ');
    refusals.push(
      `${path}:${i + 1}: ${owner} may not include "${target}" (${owner} may include: ${may}; ` +
        'the allowed edges are in scripts/check-includes.mjs)',
    );
  });
}

if (refusals.length > 0) {
  console.error(refusals.join('\n'));
  process.exit(1);
}
