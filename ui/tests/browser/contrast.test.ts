// Readable in both schemes: the contrast of the texts and the control edge that were once too
// faint, measured from their computed styles against what they are drawn on.
import { describe, expect, it } from 'vitest';
import { fixture, pageSuite, type Scheme } from '../support/browser';
import { contrastOf } from '../support/contrast';
import { DEFAULT_CUSTOM_API, showSettings, showTransforms } from '../support/views';
import type { PackInfo, PackWithTransforms } from '../../src/types';

const suite = pageSuite();

describe('contrast', () => {
  it.each(['dark', 'light'] as Scheme[])('meets WCAG 2.1 AA in the %s scheme', async (scheme) => {
    const ui = await suite.open({ scheme, height: 900 });
    const measured: Record<string, number> = {};
    const details: Record<string, string> = {};
    const needed: Record<string, number> = {};
    const measure = async (name: string, selector: string, boundary = false) => {
      const { ratio, large, detail } = await contrastOf(ui.page, selector, boundary);
      details[name] = detail;
      measured[name] = Math.round(ratio * 100) / 100;
      needed[name] = boundary || large ? 3 : 4.5;
    };

    await showTransforms(ui, { ok: fixture<PackWithTransforms[]>('transforms.json') });
    await ui.page.mouse.move(0, 0);
    await measure('coming soon badge', '.coming-soon-badge');
    await measure('switch off track', '.table-row:not(.coming-soon) .toggle input:not(:checked) + .toggle-slider', true);

    await ui.page.locator('.table-row:not(.coming-soon) .col-actions button').first().click();
    await ui.page.locator('.hotkey-actions button').click();
    await ui.page.locator('.recording-indicator').waitFor();
    // The top and the bottom of its pulse.
    for (const [name, at] of [['recording prompt', 0], ['recording prompt, dimmest', 750]] as const) {
      await ui.page.locator('.recording-indicator').evaluate((e, time) => {
        for (const a of e.getAnimations()) {
          a.pause();
          a.currentTime = time;
        }
      }, at);
      await measure(name, '.recording-indicator');
    }
    await ui.page.keyboard.press('Escape');
    await ui.page.keyboard.press('Escape');
    await ui.page.locator('.modal').waitFor({ state: 'detached' });

    await ui.page.locator('.nav-list button', { hasText: 'Packs' }).click();
    await ui.resolve(await ui.waitForCall('get_packs'), fixture<PackInfo[]>('packs.json'));
    await ui.page.locator('.included-badge').first().waitFor();
    await measure('included badge', '.included-badge');

    await showSettings(ui, { customApi: { ok: { ...DEFAULT_CUSTOM_API, url: 'https://api.example.com/v1' } } });
    await ui.page.locator('.btn-test').click();
    await ui.resolve(await ui.waitForCall('test_custom_api'), 'HELLO');
    await ui.page.locator('.api-test-result.success').waitFor();
    await ui.page.mouse.move(0, 0);
    await measure('test success line', '.api-test-result.success');
    await measure('about heading', '.about-section .app-info h4');
    await measure('about link', '.about-links .link');

    const short = Object.keys(measured).filter((name) => measured[name] < needed[name]);
    expect(short.map((name) => `${name}: ${measured[name]}:1 < ${needed[name]}:1 (${details[name]})`)).toEqual([]);
  });
});
