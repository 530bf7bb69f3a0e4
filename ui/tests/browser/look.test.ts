// The style sheet in a real browser: both colour schemes (also switched while the page is
// open), the layout at the default and the minimum window size, the looks the other views'
// controls rely on (on a static gallery of their markup), and screenshots for people to see.
import { describe, expect, it } from 'vitest';
import { fixture, pageSuite, type PageUnderTest, type Scheme } from '../support/browser';
import { DEFAULT_CUSTOM_API, DEFAULT_SETTINGS, listedIn, showSettings, showTransforms, transform } from '../support/views';
import type { PackInfo, PackWithTransforms } from '../../src/types';

const suite = pageSuite();
let ui: PageUnderTest;
const packs = fixture<PackInfo[]>('packs.json');

async function openPacks(options: { width?: number; height?: number; scheme?: Scheme; fail?: string }) {
  ui = await suite.open(options);
  await ui.page.locator('.nav-list button', { hasText: 'Packs' }).click();
  const call = await ui.waitForCall('get_packs');
  if (options.fail) await ui.reject(call, options.fail);
  else await ui.resolve(call, packs);
  await ui.page.locator('.pack-store-view .view-header').waitFor();
}

/** Computed style values of the first element matching each selector. */
function styles(selectors: Record<string, [string, string]>) {
  return ui.page.evaluate((wanted) => {
    const out: Record<string, string> = {};
    for (const [name, [selector, property]] of Object.entries(wanted)) {
      const element = document.querySelector(selector);
      out[name] = element ? getComputedStyle(element).getPropertyValue(property).trim() : 'missing';
    }
    return out;
  }, selectors);
}

const schemeDependent = {
  page: ['body', 'background-color'],
  text: ['body', 'color'],
  sidebar: ['.sidebar', 'background-color'],
  hairline: ['.sidebar', 'border-right-color'],
  muted: ['.pack-store-view .subtitle', 'color'],
} satisfies Record<string, [string, string]>;
const fixedColours = {
  green: ['.included-badge', 'color'],
  iconGreen: ['.pack-card-icon', 'color'],
} satisfies Record<string, [string, string]>;

describe('colour schemes', () => {
  it('is dark unless the system asks for light, and restyles at once when it does', async () => {
    await openPacks({ scheme: 'dark' });
    const dark = await styles({ ...schemeDependent, ...fixedColours });
    expect(dark).toEqual({
      page: 'rgb(2, 6, 23)',
      text: 'rgb(229, 231, 235)',
      sidebar: 'rgb(11, 17, 32)',
      hairline: 'rgba(148, 163, 184, 0.2)',
      muted: 'rgb(156, 163, 175)',
      green: 'rgb(34, 197, 94)',
      iconGreen: 'rgb(34, 197, 94)',
    });

    await ui.page.emulateMedia({ colorScheme: 'light' });
    const light = await styles({ ...schemeDependent, ...fixedColours });
    expect(light).toEqual({
      ...dark,
      page: 'rgb(248, 250, 252)',
      text: 'rgb(30, 41, 59)',
      sidebar: 'rgb(241, 245, 249)',
      hairline: 'rgba(148, 163, 184, 0.4)',
      muted: 'rgb(100, 116, 139)',
      // The badge's green text darkens to stay readable on its light tint.
      green: 'rgb(21, 124, 59)',
    });
  });

  it('changes key caps, the switch track and the amber and green texts with the scheme; red stays', async () => {
    ui = await suite.open({ path: '/gallery.html', scheme: 'dark' });
    const wanted = {
      offTrack: ['[data-test=toggle-off] .toggle-slider', 'background-color'],
      kbdText: ['[data-test=kbd] .kbd', 'color'],
      kbdBorder: ['[data-test=kbd] .kbd', 'border-top-color'],
      panel: ['.settings-section', 'background-color'],
      amber: ['.coming-soon-badge', 'color'],
      green: ['[data-test=result-success]', 'color'],
      red: ['[data-test=result-error]', 'color'],
      banner: ['.error-banner', 'color'],
      focusRing: [':root', '--color-primary-alpha'],
    } satisfies Record<string, [string, string]>;
    const dark = await styles(wanted);
    expect(dark).toMatchObject({
      offTrack: 'rgb(80, 103, 134)',
      kbdText: 'rgb(226, 232, 240)',
      kbdBorder: 'rgba(255, 255, 255, 0.1)',
      panel: 'rgb(15, 23, 42)',
      amber: 'rgb(245, 158, 11)',
      green: 'rgb(34, 197, 94)',
      red: 'rgb(239, 68, 68)',
      banner: 'rgb(239, 68, 68)',
    });
    expect(dark.focusRing).toMatch(/^rgba\(/);

    await ui.page.emulateMedia({ colorScheme: 'light' });
    // The switch track eases into its new colour; poll until it has arrived.
    await expect.poll(() => styles(wanted)).toMatchObject({ offTrack: 'rgb(124, 150, 180)' });
    const light = await styles(wanted);
    expect(light).toMatchObject({
      offTrack: 'rgb(124, 150, 180)',
      kbdText: 'rgb(30, 41, 59)',
      kbdBorder: 'rgb(203, 213, 225)',
      panel: 'rgb(255, 255, 255)',
      amber: 'rgb(156, 100, 6)',
      green: 'rgb(21, 124, 59)',
      red: dark.red,
      banner: dark.banner,
    });
    expect(light.focusRing).toMatch(/^rgba\(/);
  });
});

describe('layout', () => {
  const columns = () =>
    ui.page.locator('.packs-grid').evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length);
  const width = (selector: string) => ui.page.locator(selector).evaluate((e) => e.getBoundingClientRect().width);

  it('keeps two pack columns in the default window, also while the list scrolls', async () => {
    await openPacks({ width: 900, height: 650 });
    const content = ui.page.locator('main.content');
    expect(await content.evaluate((e) => e.scrollHeight > e.clientHeight)).toBe(true);
    expect(await width('.sidebar')).toBe(200);
    expect(await columns()).toBe(2);
  });

  it('shrinks the views at the minimum window; the sidebar keeps its width and the grid one column', async () => {
    await openPacks({ width: 700, height: 500 });
    expect(await width('.sidebar')).toBe(200);
    expect(await columns()).toBe(1);
    const page = await ui.page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, width: innerWidth }));
    expect(page.scroll).toBe(page.width);
  });
});

describe('controls of the other views', () => {
  it('draws the looks that depend on combined classes and states', async () => {
    ui = await suite.open({ path: '/gallery.html', width: 900, height: 2400 });
    const box = (selector: string) =>
      ui.page.locator(selector).first().evaluate((e) => {
        const s = getComputedStyle(e);
        return { height: e.getBoundingClientRect().height, opacity: s.opacity, padding: s.padding, radius: s.borderRadius, color: s.color, border: s.borderTopColor, fontSize: s.fontSize, scrolls: e.scrollHeight > e.clientHeight };
      });

    // A disabled switch is dimmed to .4, on or off.
    expect((await box('[data-test=toggle-disabled-off]')).opacity).toBe('0.4');
    expect((await box('[data-test=toggle-disabled-on]')).opacity).toBe('0.4');
    expect((await box('[data-test=toggle-on]')).opacity).toBe('1');

    // A long description is cut after its second line (12px at line height 1.4).
    const description = await box('[data-test=long-description]');
    expect(description.scrolls).toBe(true);
    expect(description.height).toBeCloseTo(2 * 12 * 1.4, 0);

    // The failed test result is laid out like the successful one.
    expect((await box('[data-test=result-error]')).height).toBe((await box('[data-test=result-success]')).height);

    // form-input wins over the generic text-input look.
    expect(await box('[data-test=form-input]')).toMatchObject({ padding: '10px 14px', radius: '8px', fontSize: '13px' });

    // A small danger button: small size, danger colours.
    expect(await box('[data-test=small-danger]')).toMatchObject({
      padding: '4px 8px',
      fontSize: '12px',
      color: 'rgb(249, 115, 115)',
      border: 'rgb(249, 115, 115)',
    });
  });
});

describe('screenshots', () => {
  const sizes = [
    [900, 650],
    [700, 500],
  ] as const;
  const schemes: Scheme[] = ['dark', 'light'];
  const transforms = fixture<PackWithTransforms[]>('transforms.json');
  // Two registered transforms that no pack lists, for the "Other Transforms" group.
  const registered = {
    ok: [
      ...listedIn({ ok: transforms }),
      ...[
        transform('json_to_php', { name: 'JSON → PHP Array', description: 'Convert JSON to a PHP array literal', hotkey: 'Ctrl+Shift+P' }),
        transform('json_to_csharp', { name: 'JSON → C# Class', description: 'Generate C# classes from JSON', hotkey: null }),
      ].map(({ is_coming_soon: _, ...t }) => t),
    ],
  };
  const SETTINGS_ANSWERS = {
    settings: { ok: { ...DEFAULT_SETTINGS, auto_paste: true } },
    ai: {
      ok: {
        default_provider: 'openai',
        enabled: true,
        providers: { openai: { name: 'openai', api_key_set: true, model: null } },
      },
    },
    customApi: {
      ok: {
        ...DEFAULT_CUSTOM_API,
        url: 'https://api.example.com/v1/uppercase',
        method: 'GET',
        template: '{{q}}',
        api_key: 'Bearer sk-live-123',
        response_path: 'data.result',
        headers: { 'X-Query-Param': 'q' },
      },
    },
    autostart: { ok: true },
  };
  /** Scrolls the content column so that the element's top is near the top of the window. */
  const scrollTo = (selector: string) =>
    ui.page.locator(selector).first().evaluate((e) => {
      const content = document.querySelector('main.content') as HTMLElement;
      content.scrollTop += e.getBoundingClientRect().top - 16;
    });

  it.each(sizes.flatMap(([w, h]) => schemes.map((scheme) => [w, h, scheme] as const)))(
    'at %ix%i in the %s scheme',
    async (width, height, scheme) => {
      const tag = `${width}x${height}-${scheme}`;
      ui = await suite.open({ width, height, scheme });
      await ui.page.locator('.transforms-view .loading').waitFor();
      await ui.screenshot(`transforms-loading-${tag}`);
      await showTransforms(ui, { ok: transforms }, 0, registered);
      await ui.page.mouse.move(0, height - 1);
      await ui.screenshot(`transforms-${tag}`);
      await ui.page.locator('.pack-section').last().evaluate((e) => e.scrollIntoView());
      await ui.screenshot(`transforms-other-${tag}`);
      await ui.page.locator('main.content').evaluate((e) => (e.scrollTop = 0));

      // An AI switch refused for a missing key, with the search narrowed to the AI transforms.
      await ui.page.locator('.search-bar input').fill('use ai');
      await ui.page.locator('.table-row[data-transform-id="ai_grammar"] label.toggle').click();
      await ui.reject(
        await ui.waitForCall('set_transform_enabled'),
        'Config error: AI transforms require an API key. Please configure your AI provider in Settings → AI Providers.',
      );
      await ui.page.locator('.error-banner').waitFor();
      await ui.page.mouse.move(0, height - 1);
      await ui.screenshot(`transforms-banner-${tag}`);
      await ui.page.locator('.search-bar input').fill('');

      // The dialog: a recorded combination, then a refused registration with its suggestion.
      await ui.page.locator('.table-row[data-transform-id="json_to_csv"] .col-actions button').click();
      await ui.page.locator('.modal').waitFor();
      await ui.screenshot(`dialog-${tag}`);
      await ui.page.locator('.hotkey-actions button').click();
      await ui.page.keyboard.down('Control');
      await ui.page.keyboard.down('Alt');
      await ui.page.locator('.recording .kbd').nth(1).waitFor();
      await ui.screenshot(`dialog-recording-${tag}`);
      await ui.page.keyboard.press('K');
      await ui.page.keyboard.up('Alt');
      await ui.page.keyboard.up('Control');
      await ui.resolve(await ui.waitForCall('validate_hotkey'), { valid: true, normalized: 'Ctrl+Alt+K', display: 'Ctrl+Alt+K', error: null });
      await ui.page.locator('.validation-ok').waitFor();
      await ui.page.locator('.modal-footer .btn-primary').click();
      await ui.resolve(await ui.waitForCall('set_transform_hotkey'), {
        success: false,
        conflict_transform_id: null,
        conflict_transform_name: null,
        registration_error: 'OS registration failed: the key is grabbed by another program',
        warning: null,
        suggestion: 'Ctrl+Shift+K',
      });
      await ui.page.locator('.error-message').waitFor();
      await ui.page.mouse.move(0, 0);
      await ui.screenshot(`dialog-message-${tag}`);
      await ui.page.locator('.modal-footer button', { hasText: 'Cancel' }).click();
      await showTransforms(ui, { ok: transforms }, 1, registered);

      await ui.page.locator('.nav-list button', { hasText: 'Packs' }).click();
      await ui.screenshot(`packs-loading-${tag}`);
      await ui.resolve(await ui.waitForCall('get_packs'), packs);
      await ui.page.locator('.pack-card').first().waitFor();
      await ui.page.mouse.move(0, height - 1);
      await ui.screenshot(`packs-${tag}`);

      await showSettings(ui, SETTINGS_ANSWERS);
      await ui.page.mouse.move(0, height - 1);
      await ui.screenshot(`settings-${tag}`);
      await ui.page.locator('.btn-test').click();
      await ui.resolve(await ui.waitForCall('test_custom_api'), { data: { result: 'HELLO, THIS IS A TEST MESSAGE.' } });
      await ui.page.locator('.api-test-result').waitFor();
      await scrollTo('.custom-api-section');
      await ui.page.mouse.move(0, height - 1);
      await ui.screenshot(`settings-custom-api-${tag}`);
      await scrollTo('.settings-section:nth-child(4)');
      await ui.screenshot(`settings-ai-${tag}`);

      await ui.page.locator('.nav-list button', { hasText: 'Packs' }).click();
      await ui.reject(await ui.waitForCall('get_packs', 1), 'boom');
      await ui.page.locator('.error-banner').waitFor();
      await ui.screenshot(`packs-error-${tag}`);
      await ui.close();

      // The whole Settings view in one tall window, with a failed test and POST's body field.
      ui = await suite.open({ width, height: 2900, scheme });
      await showTransforms(ui, { ok: transforms });
      await showSettings(ui, SETTINGS_ANSWERS);
      await ui.page.locator('.method-btn', { hasText: 'POST' }).click();
      await ui.page.locator('.btn-test').click();
      await ui.reject(await ui.waitForCall('test_custom_api'), 'HTTP 401: {"error":"invalid key"}');
      await ui.page.locator('.api-test-result.error').waitFor();
      await ui.page.mouse.move(0, 0);
      await ui.screenshot(`settings-full-${width}-${scheme}`);
      await ui.close();

      ui = await suite.open({ width, height: 2600, scheme, path: '/gallery.html' });
      await ui.screenshot(`gallery-${width}-${scheme}`);
    },
  );
});
