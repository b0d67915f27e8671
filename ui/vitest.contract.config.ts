import { defineConfig } from 'vitest/config';

// The contract suite: every service operation against the local stand-in service.
export default defineConfig({
  test: {
    environment: 'node',
    globals: true,
    include: ['**/*.contract.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    testTimeout: 20_000,
    hookTimeout: 60_000,
  },
});
