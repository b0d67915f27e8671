// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { normalizeTask } from './records';
import {
  cacheKey,
  cacheStampKey,
  readTaskCache,
  taskCacheWriter,
  writeTaskCache,
} from './taskCache';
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

  describe('a writer that remembers the list it wrote', () => {
    /** Storage that counts the writes of the list's own record. */
    const counted = () => {
      const storage = memoryStorage();
      let listWrites = 0;
      const setItem = storage.setItem.bind(storage);
      storage.setItem = (key, value) => {
        if (key === cacheKey('o')) listWrites++;
        setItem(key, value);
      };
      return { storage, listWrites: () => listWrites };
    };

    it.each([
      ['the same array', (list: typeof tasks) => list, 1],
      ['an equal copy (compared as text)', (list: typeof tasks) => list.map((t) => ({ ...t })), 1],
      ['a changed list', (list: typeof tasks) => list.slice(1), 2],
    ])('handed %s again, writes the list %i time(s) in all', (_, next, writes) => {
      const { storage, listWrites } = counted();
      const write = taskCacheWriter(storage, 'o');
      write(tasks, 10);
      const again = next(tasks);
      write(again, 20);
      expect(listWrites()).toBe(writes);
      expect(readTaskCache(storage, 'o')).toEqual({ tasks: again, fetchedAt: 20 });
    });

    it('writes the whole list again when its record was cleared meanwhile', () => {
      const storage = memoryStorage();
      const write = taskCacheWriter(storage, 'o');
      write(tasks, 10);
      storage.removeItem(cacheKey('o'));
      storage.removeItem(cacheStampKey('o'));
      write(tasks, 20);
      expect(readTaskCache(storage, 'o')).toEqual({ tasks, fetchedAt: 20 });
    });
  });
});
