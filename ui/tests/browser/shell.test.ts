// The shell in a real browser: the first screen, switching views without reloading the
// document, the "navigate-to-packs" event, answers that arrive late, and the policy.
import { describe, expect, it } from 'vitest';
import { fixture, pageSuite, type PageUnderTest } from '../support/browser';
import { showTransforms } from '../support/views';
import type { PackInfo } from '../../src/types';

const suite = pageSuite();
let ui: PageUnderTest;
const packs = fixture<PackInfo[]>('packs.json');

const navButton = (label: string) => ui.page.locator('.nav-list button', { hasText: label });
const activeLabels = () => ui.page.locator('.nav-list button.active').allTextContents();
const content = () => ui.page.locator('main.content');
const packLoads = async () => (await ui.calls()).filter((c) => c.name === 'get_packs').length;

describe('the shell', () => {
  it('starts on the Transforms view with the sidebar, logo and version', async () => {
    ui = await suite.open();
    await expect.poll(activeLabels).toEqual(['Transforms']);
    expect(await ui.page.locator('.nav-list button').allTextContents()).toEqual(['Transforms', 'Packs', 'Settings']);
    expect(await ui.page.locator('.nav-list button .icon svg').count()).toBe(3);
    expect(await ui.page.locator('.sidebar .logo h1').textContent()).toBe('Varnel');
    expect(await ui.page.locator('.sidebar-footer .version').textContent()).toBe('v0.1.0');
    expect(await content().locator('.transforms-view .loading').textContent()).toBe('Loading transforms...');
    await showTransforms(ui, { ok: [] });
    expect(await content().locator('.transforms-view h2').textContent()).toBe('Transforms & Hotkeys');

    const logo = ui.page.locator('.logo svg');
    expect(await logo.getAttribute('width')).toBe('28');
    expect(await logo.getAttribute('viewBox')).toBe('0 0 40 40');
    const stops = await logo.locator('#logoGradient stop').evaluateAll((els) => els.map((e) => e.getAttribute('stop-color')));
    expect(stops).toEqual(['#4F46E5', '#22D3EE']);
    // Only the current view exists.
    expect(await content().locator('.pack-store-view, .settings-view').count()).toBe(0);
  });

  it('switches views in place: each visit of Packs loads anew, a second click changes nothing', async () => {
    ui = await suite.open();
    const startUrl = ui.page.url();
    await ui.page.evaluate(() => ((window as unknown as { marker: number }).marker = 42));

    await navButton('Packs').click();
    expect(await content().locator('.pack-store-view .loading').textContent()).toBe('Loading packs...');
    const first = await ui.waitForCall('get_packs');
    expect(first.args).toEqual({});
    await ui.resolve(first, packs);
    await expect.poll(() => ui.page.locator('.pack-card').count()).toBe(packs.length);
    expect(await activeLabels()).toEqual(['Packs']);

    await navButton('Packs').click();
    expect(await ui.page.locator('.pack-card').count()).toBe(packs.length);
    expect(await packLoads()).toBe(1);

    await navButton('Settings').click();
    expect(await activeLabels()).toEqual(['Settings']);
    expect(await content().locator('.settings-view .loading').textContent()).toBe('Loading settings...');
    expect(await content().locator('.pack-store-view').count()).toBe(0);

    await navButton('Packs').click();
    expect(await content().locator('.loading').textContent()).toBe('Loading packs...');
    const second = await ui.waitForCall('get_packs', 1);
    await ui.resolve(second, packs.slice(0, 2));
    await expect.poll(() => ui.page.locator('.pack-card').count()).toBe(2);

    await navButton('Transforms').click();
    expect(await content().locator('.transforms-view').count()).toBe(1);
    await showTransforms(ui, { ok: [] }, 1);
    // One document all along: no reload, no routing.
    expect(await ui.page.evaluate(() => (window as unknown as { marker: number }).marker)).toBe(42);
    expect(ui.page.url()).toBe(startUrl);
    expect(await packLoads()).toBe(2);
  });

  it('answers "navigate-to-packs" from any view, and ignores it on Packs', async () => {
    ui = await suite.open();
    const raise = () => ui.page.evaluate(() => window.dispatchEvent(new Event('navigate-to-packs')));

    // The event is not a user input: React renders its update in a later task.
    await raise();
    await expect.poll(activeLabels).toEqual(['Packs']);
    await ui.resolve(await ui.waitForCall('get_packs'), packs);
    await expect.poll(() => ui.page.locator('.pack-card').count()).toBe(packs.length);

    await raise();
    await ui.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(await ui.page.locator('.pack-card').count()).toBe(packs.length);
    expect(await packLoads()).toBe(1);

    await navButton('Settings').click();
    await raise();
    await expect.poll(activeLabels).toEqual(['Packs']);
    expect(await content().locator('.loading').textContent()).toBe('Loading packs...');
    await ui.waitForCall('get_packs', 1);
  });

  it('drops answers that arrive after their view was left, in whatever order they come', async () => {
    ui = await suite.open();
    await navButton('Packs').click();
    const stale = await ui.waitForCall('get_packs');
    await navButton('Settings').click();
    await navButton('Packs').click();
    const current = await ui.waitForCall('get_packs', 1);

    await ui.resolve(current, packs.slice(0, 1));
    await expect.poll(() => ui.page.locator('.pack-card h4').allTextContents()).toEqual(['Core Pack']);
    await ui.resolve(stale, packs);
    await navButton('Packs').click();
    expect(await ui.page.locator('.pack-card h4').allTextContents()).toEqual(['Core Pack']);

    // A late failure is dropped as well.
    await navButton('Settings').click();
    await navButton('Packs').click();
    const late = await ui.waitForCall('get_packs', 2);
    await navButton('Transforms').click();
    await ui.reject(late, 'boom');
    expect(await ui.page.locator('.error-banner').count()).toBe(0);
  });

  it('shows Transforms afresh on every visit: loading again, the search text gone', async () => {
    ui = await suite.open();
    await showTransforms(ui, { ok: [] });
    const search = content().locator('.search-bar input');
    await search.fill('csv');
    await navButton('Transforms').click();
    expect(await search.inputValue()).toBe('csv');
    expect(await ui.callsOf('get_transforms_by_pack')).toHaveLength(1);

    await navButton('Packs').click();
    await navButton('Transforms').click();
    expect(await content().locator('.transforms-view .loading').textContent()).toBe('Loading transforms...');
    await showTransforms(ui, { ok: [] }, 1);
    expect(await search.inputValue()).toBe('');
  });
});

describe('the served document', () => {
  it('carries the policy first in its head and runs only the bundle it hashes', async () => {
    ui = await suite.open();
    const head = await ui.page.evaluate(() => {
      const first = document.head.firstElementChild;
      return {
        first: first?.outerHTML.slice(0, 60),
        policy: first?.getAttribute('content'),
        scripts: [...document.scripts].map((s) => ({ src: new URL(s.src).pathname, type: s.type, inline: s.text.length > 0 })),
        sheets: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => new URL((l as HTMLLinkElement).href).pathname),
        root: document.getElementById('root')?.tagName,
      };
    });
    expect(head.first).toMatch(/^<meta http-equiv="Content-Security-Policy"/);
    expect(head.policy).toBe(suite.server.policy);
    expect(head.policy).toMatch(/script-src 'self' 'sha256-[A-Za-z0-9+/]{43}=';/);
    expect(head.scripts).toEqual([{ src: expect.stringMatching(/^\/assets\/index-[\w-]+\.js$/), type: 'module', inline: false }]);
    expect(head.sheets).toEqual([expect.stringMatching(/^\/assets\/index-[\w-]+\.css$/)]);
    expect(head.root).toBe('DIV');

    // The policy is really enforced here, so the page's clean run above means something.
    const blocked = await ui.page.evaluate(async () => {
      const seen = new Promise<string>((resolve) =>
        document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true }),
      );
      const probe = document.createElement('script');
      probe.textContent = 'window.inlineRan = true';
      document.body.appendChild(probe);
      const directive = await seen;
      const stub = (window as unknown as { __stub: { violations: string[] } }).__stub;
      stub.violations.length = 0;
      return { directive, ran: (window as unknown as { inlineRan?: boolean }).inlineRan === true };
    });
    expect(blocked).toEqual({ directive: 'script-src-elem', ran: false });
  });
});
