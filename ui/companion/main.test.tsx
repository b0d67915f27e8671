// The entry of each window: the stored theme is on the document before the first render, and
// the stylesheet's dark tokens key on the marker the theme code sets.

import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SETTINGS_KEY } from '../core/settings';

const firstRender = vi.hoisted(() => ({ dark: null as boolean | null }));

vi.mock('./App', () => ({
  App: () => {
    firstRender.dark ??= document.documentElement.classList.contains('dark');
    return null;
  },
  createQueryClient: () => ({}),
}));

function systemPrefers(dark: boolean) {
  window.matchMedia = ((query: string) => ({
    matches: dark && query.includes('dark'),
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
}

const stylesheet = readFileSync(resolve(__dirname, '../assets/styles.css'), 'utf8');

describe('window entry', () => {
  beforeEach(() => {
    vi.resetModules();
    firstRender.dark = null;
    document.documentElement.className = '';
    document.body.innerHTML = '<div id="root"></div>';
    document.head.innerHTML = `<style>${stylesheet}</style>`;
    localStorage.clear();
  });
  afterEach(() => {
    document.head.innerHTML = '';
  });

  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
    [undefined, true, true],
  ])(
    'applies the stored theme %s (system dark: %s) before the first render',
    async (theme, systemDark, dark) => {
      if (theme !== undefined) localStorage.setItem(SETTINGS_KEY, JSON.stringify({ theme }));
      systemPrefers(systemDark);
      await import('./main');
      await vi.waitFor(() => expect(firstRender.dark).not.toBeNull());
      expect(firstRender.dark).toBe(dark);
      const root = document.documentElement;
      expect(root.style.colorScheme).toBe(dark ? 'dark' : 'light');
      // The stylesheet's tokens follow the same marker.
      const background = getComputedStyle(root).getPropertyValue('--bg').trim();
      expect(background).toBe(dark ? '#18181b' : '#ffffff');
    },
  );

  it.each([
    ['assets/styles.css', '', '--bg', '#18181b'],
    ['tasks/quickAdd/quickAdd.css', 'qa', '--qa-danger', '#ff8a80'],
    ['companion/inbox/inbox.css', 'inbox-rows', '--pill-mention-bg', '#3b1d5c'],
  ])(
    '%s takes its dark tokens from the marker the theme code sets',
    async (file, cls, token, dark) => {
      document.head.innerHTML = `<style>${readFileSync(resolve(__dirname, '..', file), 'utf8')}</style>`;
      document.body.innerHTML = `<div class="${cls}"></div>`;
      const element = cls ? document.body.firstElementChild! : document.documentElement;
      const { applyTheme } = await import('../core/theme');
      applyTheme('light');
      const light = getComputedStyle(element).getPropertyValue(token).trim();
      applyTheme('dark');
      expect(getComputedStyle(element).getPropertyValue(token).trim()).toBe(dark);
      expect(light).not.toBe(dark);
    },
  );
});
