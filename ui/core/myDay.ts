// My Day pins: one record for the whole application, holding the pins of the day they were
// made on; pins of an earlier day read as none.

import { isRecord } from './json';
import { readJson, writeItem, type KeyValueStorage } from './localStore';

export const MYDAY_KEY = 'brevora.myday';

interface PinRecord {
  date: string;
  ids: string[];
}

function readPins(storage: KeyValueStorage | null): PinRecord {
  const stored = readJson(storage, MYDAY_KEY);
  if (!isRecord(stored)) return { date: '', ids: [] };
  return {
    date: typeof stored.date === 'string' ? stored.date : '',
    ids: Array.isArray(stored.ids)
      ? stored.ids.filter((id): id is string => typeof id === 'string')
      : [],
  };
}

/** The ids pinned today. */
export function todaysPins(storage: KeyValueStorage | null, today: string): string[] {
  const record = readPins(storage);
  return record.date === today ? record.ids : [];
}

/** Pins the task, or unpins it when pinned; stores only today's pins and returns them. */
export function togglePin(
  storage: KeyValueStorage | null,
  today: string,
  taskId: string,
): string[] {
  const pins = todaysPins(storage, today);
  const next = pins.includes(taskId) ? pins.filter((id) => id !== taskId) : [...pins, taskId];
  writeItem(storage, MYDAY_KEY, JSON.stringify({ date: today, ids: next }));
  return next;
}
