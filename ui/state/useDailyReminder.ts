// The daily reminder of what is due today and overdue: checked at mount, whenever the task list
// or the settings change, every minute and on visibility changes.

import { useEffect, useRef } from 'react';
import { now, today as clockToday } from '../core/clock';
import { hourOf } from '../core/quietHours';
import { isReminderDue, reminderMessage, type ReminderSettings } from '../core/reminders';
import { notifyDesktop, type Notify } from './desktopNotifier';
import { useDayCheck } from './useDayCheck';

export interface ReminderInputs {
  dueToday: number;
  overdue: number;
  loading: boolean;
  offline: boolean;
}

export function useDailyReminder(
  list: ReminderInputs,
  settings: ReminderSettings,
  storeRemindedDate: (date: string) => void,
  notify: Notify = notifyDesktop,
): void {
  const delivering = useRef(false);
  const beat = useDayCheck();
  const { dueToday, overdue, loading, offline } = list;
  const { remindersEnabled, reminderHour, lastRemindedDate } = settings;

  useEffect(() => {
    if (loading || offline || !remindersEnabled || delivering.current) return;
    const today = clockToday();
    const due = isReminderDue(
      { remindersEnabled, reminderHour, lastRemindedDate },
      today,
      hourOf(now()),
      dueToday,
      overdue,
    );
    if (!due) return;
    // Stored before anything shows: a refused or failed notification still counts the day.
    storeRemindedDate(today);
    delivering.current = true;
    void notify(reminderMessage(dueToday, overdue)).finally(() => {
      delivering.current = false;
    });
  }, [
    dueToday,
    overdue,
    loading,
    offline,
    remindersEnabled,
    reminderHour,
    lastRemindedDate,
    storeRemindedDate,
    notify,
    beat,
  ]);
}
