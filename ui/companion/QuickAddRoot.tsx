/** The quick-add window's root. */
export function QuickAddRoot() {
  return <main aria-label="Quick add" />;
}
