import { QuickAddWindow } from './quickAdd/QuickAddWindow';

/** The quick-add window's root: the field alone, with its own session and projects. */
export function QuickAddRoot() {
  return <QuickAddWindow />;
}
