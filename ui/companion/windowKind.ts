export type WindowKind = 'main' | 'quickadd';

/** `quickadd` selects the quick-add window; any other label, or none, the main window. */
export function windowKind(label: string | undefined): WindowKind {
  return label === 'quickadd' ? 'quickadd' : 'main';
}
