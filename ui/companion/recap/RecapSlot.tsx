// The weekly recap card of the `tasks` tab, while the recap is due and its figures are in.

import { useMainWindow } from '../../state/mainWindowApi';
import { useSettings } from '../../state/useSettings';
import { useWeeklyRecap } from '../../state/useWeeklyRecap';
import { WeeklyRecapCard } from './WeeklyRecapCard';

export function RecapSlot() {
  const { client, session, today, store } = useMainWindow();
  const [settings, writeSettings] = useSettings();
  const recap = useWeeklyRecap(
    client,
    session.org_id,
    today,
    store.offline,
    settings.lastWeeklyRecapWeekKey,
    (lastWeeklyRecapWeekKey) => writeSettings({ lastWeeklyRecapWeekKey }),
  );
  return recap.figures ? (
    <WeeklyRecapCard figures={recap.figures} onDismiss={recap.dismiss} />
  ) : null;
}
