// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { normalizeTask } from './records';
import { cacheKey, cacheStampKey, readTaskCache, writeTaskCache } from './taskCache';
import { memoryStorage } from './testing/memoryStorage';

const tasks = [
  normalizeTask({ id: 'a', title: 'Quote "this"', status: 'TODO' }),
  normalizeTask({ id: 'b', title: 'Ünïcode ✓', status: 'DONE' }),
];

describe('task cache', () => {
  it.each([
    ['a time', 1_700_000_000_000, 1_700_000_000_000],
    ['no usable time', Number.NaN, null],
  ])('stores the list with %s as one record that reads back', (_, at, want) => {
    const storage = memoryStorage();
    writeTaskCache(storage, 'o', tasks, at);
    expect(JSON.parse(storage.getItem(cacheKey('o'))!)).toEqual({
      tasks: JSON.parse(JSON.stringify(tasks)),
      fetchedAt: want,
    });
    expect(readTaskCache(storage, 'o')).toEqual({ tasks, fetchedAt: want });
  });

  it('stamps only the time when a refresh brought the same list, and the whole list when not', () => {
    const storage = memoryStorage();
    writeTaskCache(storage, 'o', tasks, 10);
    const record = storage.getItem(cacheKey('o'));
    writeTaskCache(storage, 'o', tasks, 20);
    expect(storage.getItem(cacheKey('o'))).toBe(record);
    expect(readTaskCache(storage, 'o')?.fetchedAt).toBe(20);

    writeTaskCache(storage, 'o', tasks.slice(1), 30);
    expect(storage.getItem(cacheStampKey('o'))).toBeNull();
    expect(readTaskCache(storage, 'o')).toEqual({ tasks: tasks.slice(1), fetchedAt: 30 });
  });
});
