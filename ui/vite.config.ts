import { dirname, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { defineConfig } from 'vite';

const require = createRequire(import.meta.url);
const interFiles = resolve(dirname(require.resolve('@fontsource/inter/package.json')), 'files');

// The interface is served from the executable: no inline script (the policy forbids it),
// hashed file names, one main bundle plus chunks for lazily loaded views.
export default defineConfig({
  root: resolve(__dirname, 'assets'),
  base: '/',
  resolve: { alias: { '@inter': interFiles } },
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: resolve(__dirname, 'dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'safari16',
    sourcemap: false,
    rollupOptions: {
      onwarn(warning, warn) {
        // Libraries' "use client" directives mean nothing here.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
});
