import { afterEach, describe, expect, it } from 'vitest';
import { createDesktopHost } from './CompanionHost';

const inShell = (config: object) => {
  window.__BREVORA_IPC__ = { label: 'main', config: config as never, listen: () => () => {} };
};

afterEach(() => {
  delete window.__BREVORA_IPC__;
});

describe('desktop host', () => {
  it("takes the shell's web origin inside the shell and the local one outside", () => {
    expect(createDesktopHost().appBaseUrl).toBe('http://localhost:3001');
    inShell({
      apiBaseUrl: 'https://api.example/api',
      mcpUrl: 'https://api.example/mcp',
      webOrigin: 'https://app.example/',
      siteOrigin: 'https://www.example',
    });
    expect(createDesktopHost().appBaseUrl).toBe('https://app.example');
  });

  it('fails loudly inside a shell that gave no web origin', () => {
    inShell({ apiBaseUrl: 'https://api.example/api', mcpUrl: 'https://api.example/mcp' });
    expect(() => createDesktopHost()).toThrow('"webOrigin"');
  });
});
