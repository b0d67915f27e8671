// Web storage in memory for tests, optionally refusing writes like a full quota.

import type { KeyValueStorage } from '../localStore';

export interface MemoryStorage extends KeyValueStorage {
  data: Map<string, string>;
  /** When set, every write throws. */
  full: boolean;
}

export function memoryStorage(initial: Record<string, string> = {}): MemoryStorage {
  const data = new Map(Object.entries(initial));
  const storage: MemoryStorage = {
    data,
    full: false,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => {
      if (storage.full) throw new Error('QuotaExceededError');
      data.set(key, value);
    },
    removeItem: (key) => {
      data.delete(key);
    },
  };
  return storage;
}
