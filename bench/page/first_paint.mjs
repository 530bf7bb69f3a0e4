// First paint of the settings page's shell from a cold load in headless Chromium, against a
// one-line static page under the same server and policy (the browser's own floor). Runs
// alternate between the two, each in a fresh browser context (empty cache).
// Usage: node bench/page/first_paint.mjs DIST_DIR [RUNS]   Prints one JSON line.
import { createRequire } from 'node:module';
import { statSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui');
const { chromium } = createRequire(join(ui, 'package.json'))('playwright-core');
const { startPageServer } = await import(join(ui, 'tests', 'support', 'page-server.mjs'));

const dist = process.argv[2];
const runs = Number(process.argv[3] ?? 15);
const floor = '<!doctype html><html lang="en"><head><meta charset="UTF-8"><title>floor</title></head><body><p>Varnel</p></body></html>';
const server = await startPageServer(dist, { '/floor.html': floor });
const browser = await chromium.launch({
  executablePath: process.env.VARNEL_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

async function firstPaint(path, ready) {
  const context = await browser.newContext({ viewport: { width: 900, height: 650 } });
  await context.addInitScript(() => {
    window.varnel = { invoke: () => new Promise(() => {}) };
  });
  const page = await context.newPage();
  await page.goto(server.url + path);
  await page.locator(ready).waitFor();
  const ms = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const seen = () => performance.getEntriesByName('first-contentful-paint')[0];
        if (seen()) return resolve(seen().startTime);
        new PerformanceObserver(() => seen() && resolve(seen().startTime)).observe({ type: 'paint', buffered: true });
      }),
  );
  await context.close();
  return ms;
}

const ours = [];
const peer = [];
await firstPaint('/', '.app'); // warm the browser process itself, not the page
for (let i = 0; i < runs; i++) {
  ours.push(await firstPaint('/', '.app .sidebar'));
  peer.push(await firstPaint('/floor.html', 'p'));
}
await browser.close();
await server.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const size = (ext) => {
  const file = readdirSync(join(dist, 'assets')).find((f) => f.endsWith(ext));
  return statSync(join(dist, 'assets', file)).size;
};
console.log(JSON.stringify({
  runs,
  shell_first_paint_ms: Math.round(median(ours) * 10) / 10,
  floor_first_paint_ms: Math.round(median(peer) * 10) / 10,
  ratio: Math.round((median(ours) / median(peer)) * 100) / 100,
  script_bytes: size('.js'),
  style_bytes: size('.css'),
}));
