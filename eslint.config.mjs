import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import importPlugin from 'eslint-plugin-import';
import globals from 'globals';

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
  // Layers of the interface: core is plain logic, state wraps it for React, shared holds pieces
  // several views use, and the view folders sit on top.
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
      'import/no-restricted-paths': [
        'error',
        {
          zones: [
            {
              target: './ui/core',
              from: ['./ui/state', './ui/shared', './ui/tasks', './ui/companion'],
              message: 'core imports nothing above it',
            },
          ],
        },
      ],
    },
  },
  {
    files: ['ui/state/**/*.{ts,tsx}'],
    rules: {
      'import/no-restricted-paths': [
        'error',
        {
          zones: [
            {
              target: './ui/state',
              from: ['./ui/shared', './ui/tasks', './ui/companion'],
              message: 'state imports only core',
            },
          ],
        },
      ],
    },
  },
  {
    files: ['ui/shared/**/*.{ts,tsx}'],
    rules: {
      'import/no-restricted-paths': [
        'error',
        {
          zones: [
            {
              target: './ui/shared',
              from: ['./ui/tasks', './ui/companion'],
              message: 'shared imports core and state only',
            },
          ],
        },
      ],
    },
  },
  {
    files: ['ui/tasks/**/*.{ts,tsx}', 'ui/companion/**/*.{ts,tsx}'],
    // The entry is where the shell is wired into the host.
    ignores: ['ui/companion/main.tsx'],
    rules: {
      'import/no-restricted-paths': [
        'error',
        {
          zones: [
            {
              target: './ui/tasks',
              from: './ui/companion',
              message: 'task views never import companion views',
            },
            {
              target: ['./ui/tasks', './ui/companion'],
              from: './ui/core/shell',
              message: 'views reach the shell through CompanionHost or a state hook',
            },
          ],
        },
      ],
    },
  },
);
