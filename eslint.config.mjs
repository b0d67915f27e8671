import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import importPlugin from 'eslint-plugin-import';
import globals from 'globals';

// Packages resolve into the root node_modules, which every zone may use.
const OUTSIDE_UI = { target: './ui', from: '.', except: ['./ui', './node_modules'] };
const SHELL_FENCE = {
  from: './ui/core/shell',
  message: 'views reach the shell through CompanionHost or a state hook',
};

/**
 * The import zone of the files under `glob`: they may import from the listed folders of ui/ (and
 * packages), nothing else; `extra` zones (a `from` each) are refused on top.
 */
function uiZone(glob, allowed, message, extra = []) {
  const folder = glob.replace(/\/\*\*$/, '');
  const target = `./${folder}`;
  const zones = [{ ...OUTSIDE_UI, message: 'the interface imports nothing outside ui/' }];
  if (allowed.length > 0) {
    zones.push({ target, from: './ui', except: allowed.map((name) => `./${name}`), message });
  }
  for (const zone of extra) zones.push({ target, ...zone });
  return {
    files: [glob.endsWith('**') ? `${glob}/*.{ts,tsx}` : glob],
    rules: { 'import/no-restricted-paths': ['error', { zones }] },
  };
}

export default tseslint.config(
  {
    ignores: [
      '**/node_modules/**',
      'build/**',
      'ui/dist/**',
      'devservice/dist/**',
      'e2e/out/**',
      'bench/out/**',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{js,mjs,cjs}'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { import: importPlugin },
    settings: { 'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.mjs'] } } },
    rules: {
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
    },
  },
  // Layers of the interface, each an allow-list: a file may import what its zone names and nothing
  // else, so a new folder starts fenced off. Core is plain logic, state wraps it for React,
  // shared holds pieces several views use, and the view folders sit on top.
  uiZone('ui/**', [], ''),
  uiZone('ui/core/**', ['core'], 'core imports only core'),
  uiZone('ui/state/**', ['core', 'state'], 'state imports only core and state'),
  uiZone('ui/shared/**', ['core', 'state', 'shared'], 'shared imports only core, state and shared'),
  uiZone(
    'ui/tasks/**',
    ['core', 'state', 'shared', 'tasks'],
    'task views import core, state, shared and task views only (never companion)',
    [SHELL_FENCE],
  ),
  uiZone(
    'ui/companion/**',
    ['core', 'state', 'shared', 'tasks', 'companion', 'assets'],
    'companion views import core, state, shared, task and companion views and assets only',
    [SHELL_FENCE],
  ),
  // The entry is where the shell is wired into the host.
  uiZone(
    'ui/companion/main.tsx',
    ['core', 'state', 'shared', 'tasks', 'companion', 'assets'],
    'the entry imports the interface and its assets only',
  ),
  {
    files: ['ui/core/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['react', 'react/*', 'react-dom', 'react-dom/*'],
              message: 'core holds no React',
            },
            { group: ['@tanstack/*'], message: 'core holds no query cache' },
            { group: ['@testing-library/react'], message: 'core tests run without React' },
          ],
        },
      ],
    },
  },
);
