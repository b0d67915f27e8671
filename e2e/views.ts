// Helpers every view suite uses: axe-core's WCAG 2.1 A and AA checks in the current page, a PNG
// of a window under build/e2e-screens/<suite>/<name>.png, and switching the page's theme.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { ROOT, waitFor, type App, type WindowLabel } from './harness';

export const SCREENS = join(ROOT, 'build/e2e-screens');
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

let axeSource: string | undefined;
function axeScript(): string {
  axeSource ??= readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  return axeSource;
}

export interface AxeViolation {
  id: string;
  impact: string | null;
  help: string;
  /** CSS selectors of the offending nodes, with axe's summary of each. */
  nodes: { target: string; summary: string }[];
}

/** What axe looks at: CSS selectors to include and to leave out (default the whole page). */
export interface AxeContext {
  include: string[];
  exclude?: string[];
}

/** Runs axe-core in the window's page (injected once per page) and returns its violations. */
export async function axeViolations(
  app: App,
  label: WindowLabel = 'main',
  context?: AxeContext,
): Promise<AxeViolation[]> {
  const loaded = await app.exec<boolean>(label, 'return typeof window.axe === "object"');
  if (!loaded) await app.exec(label, `${axeScript()}\nreturn true;`);
  return app.execAsync<AxeViolation[]>(
    label,
    `const ctx = args[1]
       ? { include: args[1].include.map((s) => [s]), exclude: (args[1].exclude || []).map((s) => [s]) }
       : document;
     const result = await window.axe.run(ctx, {
       runOnly: { type: 'tag', values: args[0] },
       resultTypes: ['violations'],
     });
     return result.violations.map((v) => ({
       id: v.id,
       impact: v.impact ?? null,
       help: v.help,
       nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary ?? '' })),
     }));`,
    AXE_TAGS,
    context ?? null,
  );
}

/** One line per violation and node, for a readable assertion message. */
export function describeViolations(violations: AxeViolation[]): string {
  return violations
    .flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}): ${n.target} — ${n.summary}`))
    .join('\n');
}

/** Saves a PNG of the window as build/e2e-screens/<suite>/<name>.png; returns its path. */
export async function saveScreenshot(
  app: App,
  suite: string,
  name: string,
  label: WindowLabel = 'main',
): Promise<string> {
  const path = join(SCREENS, suite, `${name}.png`);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, await app.screenshot(label));
  return path;
}

export type Theme = 'light' | 'dark';

/** Switches the page's theme markers (as the app's own theme code sets them) for the checks. */
export async function setTheme(app: App, theme: Theme, label: WindowLabel = 'main') {
  await app.exec(
    label,
    `const root = document.documentElement;
     root.classList.toggle('dark', arguments[0] === 'dark');
     root.style.colorScheme = arguments[0];
     return new Promise((r) => requestAnimationFrame(() => r(true)));`,
    theme,
  );
}

/** axe in both themes with a screenshot of each: `<name>-light.png`, `<name>-dark.png`. */
export async function checkBothThemes(
  app: App,
  suite: string,
  name: string,
  label: WindowLabel = 'main',
  context?: AxeContext,
): Promise<Record<Theme, AxeViolation[]>> {
  const out = {} as Record<Theme, AxeViolation[]>;
  for (const theme of ['light', 'dark'] as const) {
    await setTheme(app, theme, label);
    out[theme] = await axeViolations(app, label, context);
    await saveScreenshot(app, suite, `${name}-${theme}`, label);
  }
  return out;
}

/** The status line of the settings view's "Updates" row; null while the row is not there. */
export function updateRowStatus(app: App): Promise<string | null> {
  return app.exec<string | null>(
    'main',
    `return document.querySelector('.update-row [role=status]')?.textContent ?? null`,
  );
}

/** Waits until the "Updates" row's status line reads `text`. */
export function waitForUpdateStatus(app: App, text: string, ms = 60_000) {
  return waitFor(
    `the row to read "${text}"`,
    async () => (await updateRowStatus(app)) === text,
    ms,
    100,
  );
}
