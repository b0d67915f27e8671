// The settings view in the main window: the window's record, its listed projects, the hotkey
// problem and the way to the feedback form.

import { useMainWindow } from '../../state/mainWindowApi';
import { useSettings } from '../../state/useSettings';
import { SettingsView } from './SettingsView';

export function SettingsSlot({ onClose }: { onClose(): void }) {
  const { projects, state, dispatch } = useMainWindow();
  const [settings, write] = useSettings();
  return (
    <SettingsView
      settings={settings}
      write={write}
      projects={projects.projects}
      onClose={onClose}
      onOpenFeedback={() => dispatch({ type: 'openFeedback' })}
      hotkeyProblem={state.hotkeyProblem}
    />
  );
}
