// The Packs view against the stub bridge: every text of a card, the overflow and plural
// rules, the icon fall-backs, duplicate ids, the empty answer and the failure banner.
import { describe, expect, it } from 'vitest';
import { pageSuite, type PageUnderTest } from '../support/browser';
import type { PackInfo } from '../../src/types';

const suite = pageSuite();
let ui: PageUnderTest;

function pack(fields: Partial<PackInfo> & { id: string }): PackInfo {
  return {
    name: fields.id,
    description: '',
    features: [],
    transform_count: 0,
    coming_soon: false,
    icon: null,
    color: null,
    ...fields,
  };
}

/** Opens the page, goes to Packs and answers its one `get_packs` with `answer`. */
async function showPacks(answer: { ok: unknown } | { error: unknown }) {
  ui = await suite.open();
  await ui.page.locator('.nav-list button', { hasText: 'Packs' }).click();
  const call = await ui.waitForCall('get_packs');
  if ('ok' in answer) await ui.resolve(call, answer.ok);
  else await ui.reject(call, answer.error);
  await ui.page.locator('.pack-store-view .view-header').waitFor();
}

/** What a person reads on each card, top to bottom, plus the drawn icon and the dimming. */
function readCards() {
  return ui.page.locator('.pack-card').evaluateAll((cards) =>
    cards.map((card) => ({
      dimmed: card.classList.contains('coming-soon'),
      icon: card.querySelector('.pack-card-icon svg.pack-icon-svg')?.getAttribute('data-icon'),
      name: card.querySelector('.pack-card-title h4')?.textContent,
      badge: card.querySelector('.pack-card-title .coming-soon-badge')?.textContent ?? null,
      description: card.querySelector('p.pack-card-description')?.textContent,
      features: [...card.querySelectorAll('.pack-card-features li')].map((li) =>
        li.classList.contains('more-features') ? `[${li.textContent}]` : `${li.querySelector('.feature-check svg') ? '✓ ' : ''}${li.textContent}`,
      ),
      count: card.querySelector('.pack-card-footer .transform-count')?.textContent,
      included: card.querySelector('.pack-card-footer .included-badge')?.textContent,
    })),
  );
}

const features = (count: number) => Array.from({ length: count }, (_, i) => `Feature ${i + 1}`);

describe('Packs view', () => {
  it('draws every pack of the answer as a card, in answer order', async () => {
    const answer = [
      pack({ id: 'eight', name: 'Eight', description: 'Many features', features: features(8), transform_count: 8, icon: 'gift' }),
      pack({ id: 'four', name: 'Four', description: 'Exactly four', features: features(4), transform_count: 1, icon: 'table' }),
      pack({ id: 'five', name: 'Five', features: features(5), transform_count: 0, icon: 'cube', coming_soon: true }),
      pack({ id: 'empty-icon', name: 'Empty icon', icon: '', transform_count: 2 }),
      pack({ id: 'unknown-icon', name: 'Unknown icon', icon: 'rocket' }),
      // The same id twice (an external pack list may do that): both cards show.
      pack({ id: 'twin', name: 'Twin A', icon: 'heart' }),
      pack({ id: 'twin', name: 'Twin B', icon: 'scale' }),
    ];
    await showPacks({ ok: answer });
    expect(await ui.page.locator('.pack-store-view .view-header h2').textContent()).toBe('Transform Packs');
    expect(await ui.page.locator('.pack-store-view .view-header .subtitle').textContent()).toBe(
      'Powerful transform collections for every workflow',
    );
    expect(await ui.page.locator('.error-banner').count()).toBe(0);

    const bullets = (n: number) => features(n).map((f) => `✓ ${f}`);
    const card = { dimmed: false, badge: null, description: '', features: [], count: '0 transforms', included: 'Included' };
    expect(await readCards()).toEqual([
      { ...card, icon: 'gift', name: 'Eight', description: 'Many features', features: [...bullets(4), '[+4 more]'], count: '8 transforms' },
      { ...card, icon: 'table', name: 'Four', description: 'Exactly four', features: bullets(4), count: '1 transform' },
      { ...card, icon: 'cube', name: 'Five', dimmed: true, badge: 'Coming Soon', features: [...bullets(4), '[+1 more]'] },
      { ...card, icon: 'cube', name: 'Empty icon', count: '2 transforms' },
      { ...card, icon: 'cube', name: 'Unknown icon' },
      { ...card, icon: 'heart', name: 'Twin A' },
      { ...card, icon: 'scale', name: 'Twin B' },
    ]);
  });

  it('draws the null icon key and every known key', async () => {
    const keys = ['gift', 'table', 'terminal', 'code', 'sparkles', 'image', 'briefcase', 'dollar', 'heart', 'scale', 'share', 'building'];
    await showPacks({ ok: [pack({ id: 'none', icon: null }), ...keys.map((icon) => pack({ id: icon, icon }))] });
    const drawn = await ui.page.locator('.pack-card svg.pack-icon-svg').evaluateAll((svgs) =>
      svgs.map((svg) => ({
        icon: svg.getAttribute('data-icon'),
        hidden: svg.getAttribute('aria-hidden'),
        size: [svg.getBoundingClientRect().width, svg.getBoundingClientRect().height],
      })),
    );
    expect(drawn.map((d) => d.icon)).toEqual(['cube', ...keys]);
    for (const d of drawn) expect(d).toMatchObject({ hidden: 'true', size: [28, 28] });
  });

  it('shows program texts as text, never as markup', async () => {
    const name = '<img src=x onerror="window.pwned=1">Evil & <b>bold</b>';
    await showPacks({ ok: [pack({ id: 'x', name, description: '<script>1</script>', features: ['<i>f</i>'] })] });
    const card = ui.page.locator('.pack-card');
    expect(await card.locator('h4').textContent()).toBe(name);
    expect(await card.locator('.pack-card-description').textContent()).toBe('<script>1</script>');
    expect(await card.locator('img, b, i, script').count()).toBe(0);
    expect(await ui.page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
  });

  it('shows the header and an empty grid for an empty answer', async () => {
    await showPacks({ ok: [] });
    expect(await ui.page.locator('.packs-grid').count()).toBe(1);
    expect(await ui.page.locator('.pack-card, .error-banner, .loading, .empty-state').count()).toBe(0);
  });

  it('shows a failure as lead text plus the error text, closable, with no retry', async () => {
    await showPacks({ error: 'boom' });
    const banner = ui.page.locator('.pack-store-view .error-banner');
    expect(await banner.locator('span').textContent()).toBe('Failed to load pack data: boom');
    expect(await ui.page.locator('.packs-grid .pack-card').count()).toBe(0);

    await banner.locator('button', { hasText: 'x' }).click();
    expect(await banner.count()).toBe(0);
    expect(await ui.page.locator('.pack-store-view .view-header h2').textContent()).toBe('Transform Packs');
    expect(await ui.page.locator('.packs-grid').count()).toBe(1);
    expect((await ui.calls()).filter((c) => c.name === 'get_packs')).toHaveLength(1);
  });
});
