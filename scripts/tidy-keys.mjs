// Prints "<key> <source>" for each source named on the command line: a hash of everything that
// decides clang-tidy's verdict on it, free of the checkout's location so that a key recorded in
// one clone matches in another. It covers the tool's version (BREVORA_TIDY_VERSION), the checks
// (every .clang-tidy above the source), the source's compile command with the checkout's root
// replaced, the source's text and every project or generated header it reaches through #include.
//
//   node scripts/tidy-keys.mjs <build dir> <source>...
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, isAbsolute, join, relative, resolve } from 'node:path';

const root = resolve(dirname(new URL(import.meta.url).pathname), '..');
const [buildDir, ...sources] = process.argv.slice(2);
const database = JSON.parse(readFileSync(join(root, buildDir, 'compile_commands.json'), 'utf8'));

const inRoot = (path) => !relative(root, path).startsWith('..');
const portable = (text) => text.split(root).join('@ROOT@');

// The database gives either an argument list or one command line (CMake writes no quoted spaces).
function argv(entry) {
  return entry.arguments ?? entry.command.split(/\s+/).filter(Boolean);
}

const commands = new Map();
for (const entry of database) {
  commands.set(resolve(entry.directory, entry.file), entry);
}

function includeDirs(args, directory) {
  const dirs = [];
  for (let i = 0; i < args.length; i++) {
    let dir;
    if (args[i] === '-I' || args[i] === '-iquote') dir = args[++i];
    else if (args[i].startsWith('-I')) dir = args[i].slice(2);
    else if (args[i].startsWith('-iquote')) dir = args[i].slice(7);
    // System directories (-isystem) hold installed headers, not the project's.
    if (dir === undefined) continue;
    const path = resolve(directory, dir);
    if (inRoot(path)) dirs.push(path);
  }
  return dirs;
}

const texts = new Map();
function text(path) {
  if (!texts.has(path)) texts.set(path, readFileSync(path));
  return texts.get(path);
}

const includePattern = /^\s*#\s*include\s*([<"])([^>"]+)[>"]/gm;

// Every project header the file reaches, as absolute paths. Conditional includes are followed
// too: a key that covers a header the preprocessor skips costs a re-check, never a missed one.
function headersOf(file, dirs) {
  const seen = new Set();
  const pending = [file];
  while (pending.length > 0) {
    const current = pending.pop();
    for (const [, quote, name] of text(current).toString('utf8').matchAll(includePattern)) {
      const candidates = isAbsolute(name)
        ? [name]
        : [...(quote === '"' ? [dirname(current)] : []), ...dirs].map((d) => join(d, name));
      const found = candidates.find((c) => inRoot(c) && existsSync(c));
      if (found && !seen.has(found)) {
        seen.add(found);
        pending.push(found);
      }
    }
  }
  return [...seen].sort();
}

const common = createHash('sha1')
  .update(`version\0${process.env.BREVORA_TIDY_VERSION ?? ''}\0`)
  .digest('hex');

// clang-tidy reads the .clang-tidy nearest the source, which may inherit from those above it.
function checksOf(file) {
  const found = [];
  for (let dir = dirname(file); inRoot(dir); dir = dirname(dir)) {
    const path = join(dir, '.clang-tidy');
    if (existsSync(path)) found.push(path);
    if (dir === root) break;
  }
  return found;
}

for (const source of sources) {
  const file = resolve(root, source);
  const entry = commands.get(file);
  const hash = createHash('sha1').update(`${common}\0`);
  for (const checks of checksOf(file)) {
    hash.update(`checks\0${relative(root, checks)}\0`).update(text(checks));
  }
  if (entry) {
    const args = argv(entry);
    hash.update(`command\0${portable(entry.directory)}\0${portable(args.join('\0'))}\0`);
    for (const header of headersOf(file, includeDirs(args, entry.directory))) {
      hash.update(`header\0${relative(root, header)}\0`).update(text(header));
    }
  } else {
    hash.update('command\0none\0');
  }
  hash.update(`source\0${relative(root, file)}\0`).update(text(file));
  process.stdout.write(`${hash.digest('hex')} ${source}\n`);
}
