// Round-trip time of a trivial command (`app.version`) from the page to the shell and back,
// measured inside the page of the real executable; beside it, an `http.fetch` of a tiny JSON
// answer from a loopback server through the HTTP bridge, and of a 700 KB one (about a list of
// 1,000 tasks), in full and when the page already holds it (304, `sameAs`).
//
// usage: npx tsx bench/ipc-roundtrip.ts [calls]   (needs DISPLAY; scripts/bench.sh provides one)
import { createServer } from 'node:http';
import { App } from '../e2e/harness';

const calls = Number(process.argv[2] ?? 500);

async function main() {
  const big = JSON.stringify(
    Array.from({ length: 1_000 }, (_, i) => ({ id: `t${i}`, title: 'x'.repeat(650) })),
  );
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    res.end(req.url === '/big' ? big : '{"ok":true}');
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const port = (server.address() as { port: number }).port;
  const app = await App.start({ env: { BREVORA_TEST_DEV_API_ORIGIN: `http://127.0.0.1:${port}` } });

  try {
    const figures = await app.execAsync<Record<string, number[]>>(
      'main',
      `const [n, url] = args;
       const big = url.replace(/x$/, 'big');
       const call = (c, a) => fetch('ipc://localhost/' + c, { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: JSON.stringify(a) });
       const time = async (fn) => {
         for (let i = 0; i < 20; i++) await fn();
         const out = [];
         const t0 = performance.now();
         for (let i = 0; i < n; i++) { const t = performance.now(); await fn(); out.push(performance.now() - t); }
         out.sort((a, b) => a - b);
         return [(performance.now() - t0) / n, ...out];
       };
       return {
         'app.version': await time(async () => (await call('app.version', {})).json()),
         'http.fetch (tiny JSON)': await time(async () => (await call('http.fetch', { rid: Math.random() * 1e12 | 0, method: 'GET', url, headers: [] })).arrayBuffer()),
         'web fetch (same server)': await time(async () => (await fetch(url)).text()),
         ...(await (async () => {
           const bigFetch = (sameAs) => call('http.fetch', { rid: Math.random() * 1e12 | 0, method: 'GET', url: big, headers: [], sameAs });
           const held = new Uint8Array(await (await bigFetch('')).arrayBuffer());
           const digest = JSON.parse(new TextDecoder().decode(held.subarray(0, held.indexOf(10)))).digest;
           return {
             'http.fetch (700 KB JSON)': await time(async () => (await bigFetch('')).arrayBuffer()),
             'http.fetch (700 KB, held)': await time(async () => (await bigFetch(digest)).arrayBuffer()),
           };
         })()),
       };`,
      calls,
      `http://127.0.0.1:${port}/x`,
    );
    console.log(`${calls} sequential calls from the page, milliseconds`);
    console.log('(the page clock ticks in whole milliseconds; the mean comes from the total)');
    for (const name of [
      'app.version',
      'http.fetch (tiny JSON)',
      'web fetch (same server)',
      'http.fetch (700 KB JSON)',
      'http.fetch (700 KB, held)',
    ]) {
      const [mean, ...t] = figures[name]!;
      const at = (q: number) => t[Math.min(t.length - 1, Math.floor(q * t.length))]!.toFixed(0);
      console.log(
        `${name.padEnd(26)} mean ${mean!.toFixed(2)}  median ${at(0.5)}  p95 ${at(0.95)}  max ${at(1)}`,
      );
    }
  } finally {
    await app.stop();
    server.close();
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
