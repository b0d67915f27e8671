// What the crash screen asks of the shell. The crash boundary sits above every provider, so it
// cannot reach the shell through the host.

import { invoke, isInShell, type Invoke } from '../core/shell/shell';

/** The shell's commands the crash screen uses: window dragging and the fallback clipboard. */
export const crashShellCall: Invoke = invoke;

/** A test build's page driven by WebDriver, which may make the interface fail on purpose. */
export function drivenTestPage(): boolean {
  return isInShell() && typeof navigator !== 'undefined' && navigator.webdriver === true;
}
