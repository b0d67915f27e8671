// Desktop notifications from the real executable to a notification server on its private bus:
// text from the service is never handed over as markup, whatever the server renders.
import { afterEach, describe, expect, it } from 'vitest';
import { App } from './harness';
import { NotifyPeer } from './notifyPeer';

// What a teammate may type into a comment that an inbox notification quotes.
const TYPED = `<a href="https://evil.example/">Open</a> <img src="x"/> Tom & Jerry's <b>plan</b>`;

let app: App | undefined;
let peer: NotifyPeer | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  await peer?.stop();
  peer = undefined;
});

async function withServer(capabilities: string[]): Promise<App> {
  return App.start({
    trayHost: false,
    beforeLaunch: async (env) => {
      peer = await NotifyPeer.start(env);
      await peer.advertise(capabilities);
    },
  });
}

describe('notification bodies', () => {
  it('a server that renders body markup gets the text escaped; it is asked once', async () => {
    app = await withServer(['body', 'body-markup', 'actions']);
    await app.invoke('main', 'notification.show', { title: 'Priya <mentioned> you', body: TYPED });
    await app.invoke('quickadd', 'notification.show', { title: 'Due', body: '1 < 2 && 3 > 2' });
    expect(await peer!.waitForCount(2)).toEqual([
      {
        summary: 'Priya <mentioned> you',
        body:
          '&lt;a href=&quot;https://evil.example/&quot;&gt;Open&lt;/a&gt; &lt;img src=&quot;x&quot;/&gt; ' +
          'Tom &amp; Jerry&apos;s &lt;b&gt;plan&lt;/b&gt;',
      },
      { summary: 'Due', body: '1 &lt; 2 &amp;&amp; 3 &gt; 2' },
    ]);
    expect(peer!.capabilityQueries).toBe(1);
  });

  it('a server that shows plain text gets the text as typed', async () => {
    app = await withServer(['body']);
    await app.invoke('main', 'notification.show', { title: 'Priya mentioned you', body: TYPED });
    expect(await peer!.waitForCount(1)).toEqual([{ summary: 'Priya mentioned you', body: TYPED }]);
  });
});
