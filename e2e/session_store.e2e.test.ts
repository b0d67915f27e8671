import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App } from './harness';
import { startBareSession, startKeyring, type Keyring, type SessionBus } from './keyring';

const acme = {
  access_token: 'tok-acme-secret',
  expires_at: 1767225600000,
  org_id: 'org-acme',
  org_name: 'Acme Ops',
  user_id: 'user-1',
  email: 'ada@example.com',
  client_id: 'client-1',
};
const beta = { ...acme, access_token: 'tok-beta-secret', org_id: 'org-beta', org_name: 'Beta' };
const FIELDS = Object.keys(acme);

describe('secure session store through the command interface', () => {
  let keyring: Keyring;
  let app: App;

  beforeAll(async () => {
    keyring = await startKeyring();
    app = await App.start({ env: keyring.env });
  });
  afterAll(async () => {
    try {
      await app?.stop();
    } finally {
      await keyring?.stop();
    }
  });

  it('saves a session that both windows load back; the keyring holds compact JSON', async () => {
    expect(await app.invoke('main', 'save_token', { token: acme })).toBeNull();
    expect(await app.invoke('main', 'load_token', { orgId: 'org-acme' })).toEqual(acme);
    expect(await app.invoke('quickadd', 'load_token', { orgId: 'org-acme' })).toEqual(acme);
    // The fields in their order, no white space (JSON.stringify keeps the literal's order).
    expect(keyring.lookup('org-acme')).toBe(JSON.stringify(acme));
  });

  it('replaces the record on a second save and keeps one item', async () => {
    const renewed = { ...acme, access_token: 'tok-acme-renewed', expires_at: 1767229200000 };
    await app.invoke('main', 'save_token', { token: renewed });
    expect(await app.invoke('main', 'load_token', { orgId: 'org-acme' })).toEqual(renewed);
    expect(keyring.count('org-acme')).toBe(1);
    await app.invoke('main', 'save_token', { token: acme });
  });

  it('keeps two workspaces side by side', async () => {
    await app.invoke('main', 'save_token', { token: beta });
    expect(await app.invoke('main', 'load_token', { orgId: 'org-acme' })).toEqual(acme);
    expect(await app.invoke('main', 'load_token', { orgId: 'org-beta' })).toEqual(beta);
    expect(await app.invoke('main', 'clear_token', { orgId: 'org-beta' })).toBeNull();
    expect(await app.invoke('main', 'load_token', { orgId: 'org-beta' })).toBeNull();
    expect(await app.invoke('main', 'load_token', { orgId: 'org-acme' })).toEqual(acme);
  });

  it('reads a damaged "{}" secret as null and leaves it in place', async () => {
    keyring.store('org-damaged', '{}');
    expect(await app.invoke('main', 'load_token', { orgId: 'org-damaged' })).toBeNull();
    expect(keyring.lookup('org-damaged')).toBe('{}');
  });

  it('resolves clears of missing items and reads of nothing to null', async () => {
    expect(await app.invoke('main', 'clear_token', { orgId: 'org-nobody' })).toBeNull();
    expect(await app.invoke('main', 'clear_active_org')).toBeNull();
    expect(await app.invoke('main', 'clear_active_org')).toBeNull();
    expect(await app.invoke('main', 'get_active_org')).toBeNull();
    expect(await app.invoke('main', 'load_token', { orgId: 'org-nobody' })).toBeNull();
  });

  it('returns the selected workspace exactly as stored', async () => {
    for (const id of ['org-acme', '  org with spaces \n']) {
      expect(await app.invoke('main', 'set_active_org', { orgId: id })).toBeNull();
      expect(await app.invoke('quickadd', 'get_active_org')).toBe(id);
    }
    expect(keyring.count('active-org')).toBe(1);
  });

  it.each(FIELDS)('refuses a save without %s before writing anything', async (field) => {
    const token: Record<string, unknown> = { ...acme, org_id: 'org-new' };
    delete token[field];
    await expect(app.invoke('main', 'save_token', { token })).rejects.toThrow(
      `invalid args \`token\` for command \`save_token\`: missing field \`${field}\``,
    );
    expect(keyring.lookup('org-new')).toBeNull();
  });

  it('refuses a mistyped field and a missing argument', async () => {
    await expect(
      app.invoke('main', 'save_token', { token: { ...acme, expires_at: '1767225600000' } }),
    ).rejects.toThrow('`expires_at`');
    await expect(app.invoke('main', 'load_token', {})).rejects.toThrow('orgId');
  });

  it('never writes a token to standard error', () => {
    expect(app.stderr()).not.toMatch(/tok-(acme|beta)/);
    expect(app.stderr()).not.toContain('secure store unavailable');
  });
});

describe('without a Secret Service', () => {
  let bus: SessionBus;
  let app: App;

  beforeAll(async () => {
    bus = await startBareSession();
    app = await App.start({ env: bus.env });
  });
  afterAll(async () => {
    try {
      await app?.stop();
    } finally {
      await bus?.stop();
    }
  });

  it('starts, says so once on standard error, and every store command fails with the cause', async () => {
    const prefix = '[brevora-tasks] secure store unavailable: Could not open the Keychain: ';
    const line = app
      .stderr()
      .split('\n')
      .find((l) => l.startsWith(prefix));
    expect(line).toBeDefined();
    const cause = line!.slice(prefix.length);
    expect(cause).not.toBe('');
    expect(app.stderr().split(prefix).length).toBe(2);
    expect(app.isViewable('main')).toBe(true);
    for (const [command, args] of [
      ['get_active_org', {}],
      ['load_token', { orgId: 'org-acme' }],
      ['save_token', { token: acme }],
      ['clear_active_org', {}],
    ] as const) {
      await expect(app.invoke('main', command, args)).rejects.toThrow(
        `Could not open the secure store: ${cause}`,
      );
    }
  });
});
