import { useEffect, useRef } from 'react';
import {
  defaultQuickAddWindowDeps,
  useQuickAddWindow,
  type QuickAddWindowDeps,
} from '../../state/useQuickAddWindow';
import { QuickAddField } from '../../tasks/quickAdd/QuickAddField';
import './quickAddWindow.css';

export const SIGN_IN_FIRST = 'Sign in to Brevora Tasks first, then this quick-add works.';

const desktopDeps = defaultQuickAddWindowDeps();

/** The `quickadd` window: the field alone, compact, over whatever application is in front. */
export function QuickAddWindow({ deps = desktopDeps }: { deps?: QuickAddWindowDeps }) {
  const win = useQuickAddWindow(deps);
  const input = useRef<HTMLInputElement | null>(null);

  // Keys typed right after the hotkey go into the field: it holds the focus whenever the
  // window does.
  useEffect(() => {
    const onFocus = () => input.current?.focus();
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, []);

  let body;
  if (win.status === 'loading') {
    body = (
      <p className="qaw-message" role="status">
        Loading…
      </p>
    );
  } else if (win.status === 'signed-out') {
    body = <p className="qaw-message">{SIGN_IN_FIRST}</p>;
  } else {
    body = (
      <QuickAddField
        compact
        focusOnOpen
        inputRef={input}
        projects={win.projects}
        defaultProjectId={win.settings.defaultProjectId}
        recentProjectIds={win.settings.recentProjectIds}
        onCreate={win.create}
        onDefaultProjectChange={win.setDefaultProject}
        onProjectUsed={win.projectUsed}
      />
    );
  }
  return (
    <main className="qaw" aria-label="Quick add">
      <h1 className="qaw-heading">Quick add</h1>
      {body}
    </main>
  );
}
