// The Transforms view and the hotkey dialog against the stub bridge: the list and its filter,
// switches and their banners (under a controlled clock), recording from real key events,
// validation, the save answers in their order of precedence, and clearing.
import { describe, expect, it } from 'vitest';
import { pageSuite, type PageUnderTest, type PageOptions } from '../support/browser';
import { packOf, showTransforms, transform } from '../support/views';
import type { HotkeyUpdateResult, HotkeyValidation, PackWithTransforms } from '../../src/types';

const suite = pageSuite();
let ui: PageUnderTest;

const PACKS: PackWithTransforms[] = [
  packOf(
    'data_pro',
    'Data Pack',
    [
      transform('csv_to_json', { name: 'CSV → JSON', description: 'Rows of comma-separated values as objects', hotkey: 'Ctrl+Shift+Meta+K' }),
      transform('json_to_csv', { name: 'JSON Array → CSV', description: 'Objects back to a csv table', enabled: false, runtime: 'wasm' }),
      // Announced only: an unchecked, disabled switch and no hotkey, whatever the row says.
      transform('excel_to_csv', { name: 'Excel → CSV', description: 'The first sheet', hotkey: 'Ctrl+Alt+E', is_coming_soon: true }),
    ],
    { description: 'Build reports 10x faster', icon: 'table' },
  ),
  packOf(
    'ai_pro',
    'AI Productivity Pack',
    [
      transform('ai_summarize', { name: 'AI Summarize', description: 'Summarise long text', enabled: false, runtime: 'ai', hotkey: '' }),
      // The same id twice in one pack: both rows show.
      transform('ai_summarize', { name: 'AI Summarize', description: 'Listed again', runtime: 'lua', hotkey: 'Ctrl+Alt+Win+F12' }),
    ],
    { description: 'Write with AI', icon: 'sparkles' },
  ),
  packOf('empty', 'Empty Pack', [], { icon: 'nope' }),
];

async function open(options: PageOptions = {}, packs: unknown = PACKS) {
  ui = await suite.open(options);
  await showTransforms(ui, { ok: packs });
}

const view = () => ui.page.locator('.transforms-view');
const banner = () => ui.page.locator('.transforms-view .error-banner span');
const dialog = () => ui.page.locator('.modal-overlay .modal');
const rowOf = (id: string, nth = 0) => ui.page.locator(`.table-row[data-transform-id="${id}"]`).nth(nth);
const loads = async () => (await ui.callsOf('get_transforms_by_pack')).length;

/** What a person reads in each pack section, top to bottom. */
function readPacks() {
  return ui.page.locator('.pack-section').evaluateAll((sections) =>
    sections.map((section) => ({
      icon: section.querySelector('.pack-header .pack-icon svg')?.getAttribute('data-icon'),
      name: section.querySelector('.pack-header h3.pack-name')?.textContent,
      description: section.querySelector('.pack-header p.pack-description')?.textContent,
      count: section.querySelector('.pack-header .pack-count')?.textContent,
      expanded: section.querySelector('.pack-header .expand-icon')?.classList.contains('expanded'),
      columns: [...section.querySelectorAll('.table-header > div')].map((c) => `${c.className}:${c.textContent}`),
      rows: [...section.querySelectorAll('.table-body .table-row')].map((row) => {
        const box = row.querySelector('.col-enabled label.toggle input[type=checkbox]') as HTMLInputElement;
        const caps = [...row.querySelectorAll('.col-hotkey .hotkey-group kbd.kbd')].map((k) => k.textContent);
        const dash = row.querySelector('.col-hotkey > span:not(.hotkey-group)');
        return [
          row.classList.contains('coming-soon') ? 'soon' : 'row',
          `${box.checked ? 'on' : 'off'}${box.disabled ? ' disabled' : ''}${row.querySelector('.toggle.disabled') ? ' dimmed' : ''}`,
          row.querySelector('.transform-name .runtime-icon svg.runtime-icon-svg')?.getAttribute('data-icon'),
          row.querySelector('.transform-name')?.textContent,
          row.querySelector('.transform-meta .transform-description')?.textContent,
          caps.length > 0 ? caps.join(' ') : `${dash?.className}:${dash?.textContent}`,
          row.querySelector('.col-actions')?.textContent,
        ].join(' | ');
      }),
    })),
  );
}

describe('the list', () => {
  it('shows every pack with its count line, rows, caps and coming-soon rows', async () => {
    ui = await suite.open();
    expect(await view().locator('.loading').textContent()).toBe('Loading transforms...');
    expect(await view().locator('.view-header').count()).toBe(0);
    await showTransforms(ui, { ok: PACKS });
    expect((await ui.callsOf('get_transforms_by_pack'))[0].args).toEqual({});

    expect(await view().locator('.view-header h2').textContent()).toBe('Transforms & Hotkeys');
    expect(await view().locator('.view-header .subtitle').textContent()).toBe('Configure which transforms are enabled and their keyboard shortcuts');
    expect(await view().locator('.search-bar input').getAttribute('placeholder')).toBe('Search transforms...');
    expect(await banner().count()).toBe(0);

    const columns = ['col-enabled:Enabled', 'col-name:Transform', 'col-hotkey:Hotkey', 'col-actions:Actions'];
    expect(await readPacks()).toEqual([
      {
        icon: 'table',
        name: 'Data Pack',
        description: 'Build reports 10x faster',
        count: '2 transforms (+1 coming soon)',
        expanded: true,
        columns,
        rows: [
          'row | on | native | CSV → JSON | Rows of comma-separated values as objects | ⌃ ⇧ ⌘ K | Change',
          'row | off | wasm | JSON Array → CSV | Objects back to a csv table | no-hotkey:— | Set Hotkey',
          'soon | off disabled dimmed | native | Excel → CSVComing Soon | The first sheet | unavailable-indicator:— | Soon',
        ],
      },
      {
        icon: 'sparkles',
        name: 'AI Productivity Pack',
        description: 'Write with AI',
        count: '2 transforms',
        expanded: true,
        columns,
        rows: [
          'row | off | ai | AI Summarize | Summarise long text | no-hotkey:— | Set Hotkey',
          'row | on | cube | AI Summarize | Listed again | ⌃ ⌥ Win F12 | Change',
        ],
      },
      { icon: 'cube', name: 'Empty Pack', description: '', count: '0 transforms', expanded: true, columns, rows: [] },
    ]);
  });

  it('collapses and expands a pack by its header, with the mouse or the keyboard', async () => {
    await open();
    const header = ui.page.locator('.pack-header').first();
    await header.click();
    expect(await ui.page.locator('.pack-section').first().locator('.pack-transforms').count()).toBe(0);
    expect(await header.getAttribute('aria-expanded')).toBe('false');
    expect(await header.locator('.expand-icon').getAttribute('class')).toBe('expand-icon');
    await header.press('Enter');
    expect(await ui.page.locator('.pack-section').first().locator('.table-row').count()).toBe(3);
    expect(await header.locator('.expand-icon').getAttribute('class')).toBe('expand-icon expanded');
    expect(await loads()).toBe(1);
  });

  it('filters at every keystroke; a pack kept for its name shows only its table header', async () => {
    await open();
    const search = view().locator('.search-bar input');
    const names = () => ui.page.locator('.pack-section').evaluateAll((s) => s.map((e) => `${e.querySelector('.pack-name')?.textContent}: ${e.querySelector('.pack-count')?.textContent}: ${e.querySelectorAll('.table-row').length}`));

    await search.fill(' csv');
    expect(await names()).toEqual(['Data Pack: 1 transform (+1 coming soon): 2']);
    await search.fill('   ');
    expect(await names()).toHaveLength(3);
    await search.fill('EXCEL');
    expect(await names()).toEqual(['Data Pack: 0 transforms (+1 coming soon): 1']);
    await search.fill('empty pack');
    expect(await names()).toEqual(['Empty Pack: 0 transforms: 0']);
    expect(await ui.page.locator('.pack-section .table-header').count()).toBe(1);
    await search.fill('zzz');
    expect(await ui.page.locator('.pack-section').count()).toBe(0);
    expect(await view().locator('.empty-state p').textContent()).toBe('No transforms found matching your search.');
    expect(await loads()).toBe(1);
  });

  it('shows a failed first load as a banner over the empty state, closable', async () => {
    ui = await suite.open();
    await showTransforms(ui, { error: 'boom' });
    expect(await banner().textContent()).toBe('Failed to load transforms: boom');
    expect(await view().locator('.empty-state p').textContent()).toBe('No transforms found matching your search.');
    await view().locator('.error-banner button', { hasText: 'x' }).click();
    expect(await banner().count()).toBe(0);
  });

  it('shows program texts as text, never as markup', async () => {
    const evil = '<img src=x onerror="window.pwned=1"><b>bold</b>';
    await open({}, [packOf('p', evil, [transform('t', { name: evil, description: evil, hotkey: '<i>K</i>' })])]);
    expect(await ui.page.locator('.pack-name').textContent()).toBe(evil);
    expect(await ui.page.locator('.transform-description').textContent()).toBe(evil);
    expect(await view().locator('img, b, i').count()).toBe(0);
    expect(await ui.page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
  });
});

describe('transforms in no pack', () => {
  const unpacked = (id: string, name: string, hotkey: string | null) => {
    const { is_coming_soon: _, ...entry } = transform(id, { name, description: `${name} classes`, hotkey });
    return entry;
  };
  const registered = [
    ...PACKS[0].transforms.slice(0, 2),
    unpacked('json_to_php', 'JSON → PHP', 'Ctrl+Shift+P'),
    unpacked('json_to_csharp', 'JSON → C#', 'Ctrl+Shift+C'),
  ];

  it('lists them last as "Other Transforms", with switches, search and the hotkey dialog', async () => {
    ui = await suite.open();
    await showTransforms(ui, { ok: PACKS }, 0, { ok: registered });
    const sections = await readPacks();
    expect(sections.map((p) => p.name)).toEqual(['Data Pack', 'AI Productivity Pack', 'Empty Pack', 'Other Transforms']);
    expect(sections[3]).toMatchObject({
      icon: 'cube',
      count: '2 transforms',
      expanded: true,
      rows: [
        'row | on | native | JSON → PHP | JSON → PHP classes | ⌃ ⇧ P | Change',
        'row | on | native | JSON → C# | JSON → C# classes | ⌃ ⇧ C | Change',
      ],
    });

    await view().locator('.search-bar input').fill('php');
    expect((await readPacks()).map((p) => `${p.name}: ${p.rows.length}`)).toEqual(['Other Transforms: 1']);

    await rowOf('json_to_php').locator('label.toggle').click();
    expect((await ui.waitForCall('set_transform_enabled')).args).toEqual({ transformId: 'json_to_php', enabled: false });
    await rowOf('json_to_php').locator('button', { hasText: 'Change' }).click();
    expect(await dialog().locator('.transform-info strong').textContent()).toBe('JSON → PHP');
    expect(await caps('.current-hotkey')).toEqual(['⌃', '⇧', 'P']);
  });

  it('fails the load when the registered transforms cannot be read', async () => {
    ui = await suite.open();
    await showTransforms(ui, { ok: PACKS }, 0, { error: 'registry busy' });
    expect(await banner().textContent()).toBe('Failed to load transforms: registry busy');
  });
});

describe('switches', () => {
  const API_KEY_TEXT = 'Config error: AI transforms require an API key. Please configure your AI provider in Settings → AI Providers.';
  const AI_OFF_TEXT = 'Config error: AI transforms are disabled. Please enable AI transforms in Settings → AI Providers first.';

  it('shows the short banner for a missing API key and any other failure in full, each for 5 seconds', async () => {
    await open({ clock: true });
    await ui.page.clock.pauseAt(new Date('2031-01-01T00:00:00Z'));
    const box = rowOf('ai_summarize').locator('input[type=checkbox]');
    const flip = () => rowOf('ai_summarize').locator('label.toggle').click();

    await flip();
    const call = await ui.waitForCall('set_transform_enabled');
    expect(call.args).toEqual({ transformId: 'ai_summarize', enabled: true });
    // Controlled: the switch waits for the program.
    expect(await box.isChecked()).toBe(false);
    await ui.reject(call, API_KEY_TEXT);
    await expect.poll(() => banner().textContent()).toBe('AI transforms require an API key. Please configure your AI provider in Settings.');
    expect(await box.isChecked()).toBe(false);
    expect(ui.consoleErrors).toContain(`Failed to toggle transform: ${API_KEY_TEXT}`);
    await ui.page.clock.runFor(4999);
    expect(await banner().count()).toBe(1);
    await ui.page.clock.runFor(1);
    await expect.poll(() => banner().count()).toBe(0);

    await flip();
    await ui.reject(await ui.waitForCall('set_transform_enabled', 1), AI_OFF_TEXT);
    await expect.poll(() => banner().textContent()).toBe(`Failed to toggle transform: ${AI_OFF_TEXT}`);
    await ui.page.clock.runFor(5000);
    await expect.poll(() => banner().count()).toBe(0);
    expect(await loads()).toBe(1);
  });

  it('reloads after a change, expanding every pack again and keeping the search', async () => {
    await open();
    await ui.page.locator('.pack-header', { hasText: 'AI Productivity Pack' }).click();
    // "a" is in every pack's name, so all three stay.
    await view().locator('.search-bar input').fill('a');
    expect(await ui.page.locator('.pack-section').count()).toBe(3);
    expect(await ui.page.locator('.expand-icon.expanded').count()).toBe(2);
    const rows = await ui.page.locator('.table-row').count();

    await rowOf('json_to_csv').locator('label.toggle').click();
    const call = await ui.waitForCall('set_transform_enabled');
    expect(call.args).toEqual({ transformId: 'json_to_csv', enabled: true });
    await ui.resolve(call, null);
    await ui.waitForCall('get_transforms_by_pack', 1);
    // The reload keeps the list until its answer arrives.
    expect(await view().locator('.loading').count()).toBe(0);
    expect(await ui.page.locator('.table-row').count()).toBe(rows);

    const changed = structuredClone(PACKS);
    changed[0].transforms[1].enabled = true;
    await showTransforms(ui, { ok: changed }, 1);
    expect(await view().locator('.search-bar input').inputValue()).toBe('a');
    expect(await rowOf('json_to_csv').locator('input[type=checkbox]').isChecked()).toBe(true);
    expect(await ui.page.locator('.expand-icon.expanded').count()).toBe(3);
  });

  it('keeps a scrolled list where it was through the reload after a switch', async () => {
    const many = [packOf('big', 'Big Pack', Array.from({ length: 40 }, (_, i) => transform(`t${i}`, { name: `Transform ${i}` })))];
    await open({ width: 700, height: 500 }, many);
    const content = ui.page.locator('main.content');
    const scrollTop = () => content.evaluate((e) => e.scrollTop);
    await rowOf('t30').scrollIntoViewIfNeeded();
    const before = await scrollTop();
    expect(before).toBeGreaterThan(1000);

    await rowOf('t30').locator('label.toggle').click();
    await ui.resolve(await ui.waitForCall('set_transform_enabled'), null);
    await ui.waitForCall('get_transforms_by_pack', 1);
    expect(await scrollTop()).toBe(before);
    const changed = structuredClone(many);
    changed[0].transforms[30].enabled = false;
    await showTransforms(ui, { ok: changed }, 1);
    await expect.poll(() => rowOf('t30').locator('input[type=checkbox]').isChecked()).toBe(false);
    expect(await scrollTop()).toBe(before);
  });

  it('keeps the error of a failed reload visible, with the list as it was', async () => {
    await open();
    await rowOf('csv_to_json').locator('label.toggle').click();
    await ui.resolve(await ui.waitForCall('set_transform_enabled'), null);
    await showTransforms(ui, { error: 'Transform registry unavailable' }, 1);
    expect(await banner().textContent()).toBe('Failed to load transforms: Transform registry unavailable');
    expect(await ui.page.locator('.table-row').count()).toBe(5);
    await ui.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(await banner().textContent()).toBe('Failed to load transforms: Transform registry unavailable');
  });
});

const VALID = (normalized: string, display = normalized): HotkeyValidation => ({ valid: true, normalized, display, error: null });

const RESULT = (fields: Partial<HotkeyUpdateResult>): HotkeyUpdateResult => ({
  success: true,
  conflict_transform_id: null,
  conflict_transform_name: null,
  registration_error: null,
  warning: null,
  suggestion: null,
  ...fields,
});

/** Opens the dialog of a row, records Ctrl+Shift+K and answers its validation. */
async function recordValid(id: string, nth = 0) {
  await rowOf(id).locator('.col-actions button').click();
  await dialog().locator('button', { hasText: 'Record New Hotkey' }).click();
  await ui.page.keyboard.press('Control+Shift+K');
  await ui.resolve(await ui.waitForCall('validate_hotkey', nth), VALID('Ctrl+Shift+K'));
  await dialog().locator('.validation-ok').waitFor();
}

const caps = (scope: string) => dialog().locator(`${scope} kbd.kbd`).allTextContents();

describe('the hotkey dialog', () => {
  it('records Ctrl+Shift+K from key events, showing held modifiers, and validates it', async () => {
    await open();
    await rowOf('json_to_csv').locator('button', { hasText: 'Set Hotkey' }).click();
    expect(await dialog().locator('.modal-header h3').textContent()).toBe('Set Hotkey');
    expect(await dialog().locator('.transform-info strong').textContent()).toBe('JSON Array → CSV');
    expect(await dialog().locator('.transform-info p').textContent()).toBe('Objects back to a csv table');
    // No hotkey before: no current line and no clear button.
    expect(await dialog().locator('.current-hotkey').count()).toBe(0);
    expect(await dialog().locator('button', { hasText: 'Clear Hotkey' }).count()).toBe(0);
    expect(await dialog().locator('.recorded .no-recording').textContent()).toBe('No hotkey recorded');
    expect(await dialog().locator('.hotkey-hint').textContent()).toBe('Tip: If the hotkey is already in use, it will be reassigned to this transform.');
    const save = dialog().locator('.modal-footer .btn-primary');
    expect(await save.isDisabled()).toBe(true);

    const record = dialog().locator('.hotkey-actions button');
    await record.click();
    expect(await record.textContent()).toBe('Recording...');
    expect(await dialog().locator('.recording .recording-indicator').textContent()).toBe('Press your desired key combination...');

    await ui.page.keyboard.down('Control');
    await ui.page.keyboard.down('Shift');
    await expect.poll(() => caps('.recording')).toEqual(['⌃', '⇧']);
    expect(await ui.callsOf('validate_hotkey')).toEqual([]);
    await ui.page.keyboard.press('K');
    await ui.page.keyboard.up('Shift');
    await ui.page.keyboard.up('Control');
    const call = await ui.waitForCall('validate_hotkey');
    expect(call.args).toEqual({ hotkey: 'Ctrl+Shift+K' });
    // Still recording until the answer arrives.
    expect(await record.textContent()).toBe('Recording...');
    await ui.resolve(call, VALID('Ctrl+Shift+K', 'Ctrl+Shift+K'));
    await dialog().locator('.recorded .validation-ok').waitFor();
    expect(await caps('.recorded')).toEqual(['⌃', '⇧', 'K']);
    expect(await dialog().locator('.validation-ok').textContent()).toBe('Valid');
    expect(await record.textContent()).toBe('Record New Hotkey');
    expect(await save.isEnabled()).toBe(true);
    expect(await dialog().locator('.error-message').count()).toBe(0);
  });

  it('records Ctrl+Escape like any key, shows why a combination is refused and keeps Save off', async () => {
    await open();
    await rowOf('json_to_csv').locator('.col-actions button').click();
    const record = dialog().locator('.hotkey-actions button');
    const save = dialog().locator('.modal-footer .btn-primary');

    await record.click();
    await ui.page.keyboard.press('Control+Escape');
    const call = await ui.waitForCall('validate_hotkey');
    expect(call.args).toEqual({ hotkey: 'Ctrl+Escape' });
    await ui.resolve(call, { valid: false, normalized: '', display: '', error: 'Hotkey error: taken by the desktop' });
    await expect.poll(() => dialog().locator('.error-message').textContent()).toBe('Hotkey error: taken by the desktop');
    expect(await dialog().count()).toBe(1);
    // Without a display form the recorded keys are shown; no "Valid".
    expect(await caps('.recorded')).toEqual(['⌃', '⎋']);
    expect(await dialog().locator('.validation-ok').count()).toBe(0);
    expect(await save.isDisabled()).toBe(true);

    // Ctrl+Space records as "Ctrl+Space" and does not press the focused button.
    await record.click();
    await ui.page.keyboard.press('Control+Space');
    const space = await ui.waitForCall('validate_hotkey', 1);
    expect(space.args).toEqual({ hotkey: 'Ctrl+Space' });
    await ui.reject(space, 'bridge gone');
    await expect.poll(() => dialog().locator('.error-message').textContent()).toBe('Validation failed: bridge gone');
    expect(await record.textContent()).toBe('Record New Hotkey');
    expect(await ui.callsOf('validate_hotkey')).toHaveLength(2);
    expect(await save.isDisabled()).toBe(true);

    // Keys pressed while not recording are not recorded.
    await ui.page.keyboard.press('Control+J');
    await ui.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(await ui.callsOf('validate_hotkey')).toHaveLength(2);
  });

  it.each([
    [
      'a registration error wins and keeps the dialog open',
      RESULT({ success: false, registration_error: 'OS registration failed: grabbed', suggestion: 'Ctrl+Shift+A', conflict_transform_id: 'x' }),
      'Could not register hotkey: OS registration failed: grabbed\n\nTry instead: Ctrl+Shift+A',
      null,
    ],
    [
      'a warning closes after 2.5 s',
      RESULT({ warning: 'This key combination may not work on macOS', suggestion: 'Ctrl+Shift+L', conflict_transform_id: 'x', conflict_transform_name: 'X' }),
      'This key combination may not work on macOS\n\nSuggested alternative: Ctrl+Shift+L',
      2500,
    ],
    ['a take-over closes after 1.5 s', RESULT({ conflict_transform_id: 'json_to_yaml', conflict_transform_name: 'JSON → YAML' }), 'Hotkey reassigned from "JSON → YAML".', 1500],
    ['nothing to tell closes at once', RESULT({}), null, 0],
  ])('saves the validated form: %s', async (_label, result, message, closeAfter) => {
    await open({ clock: true });
    await recordValid('json_to_csv');
    await ui.page.clock.pauseAt(new Date('2031-01-01T00:00:00Z'));
    const save = dialog().locator('.modal-footer .btn-primary');
    await save.click();
    const call = await ui.waitForCall('set_transform_hotkey');
    expect(call.args).toEqual({ transformId: 'json_to_csv', hotkey: 'Ctrl+Shift+K' });
    expect(await save.textContent()).toBe('Saving...');
    expect(await save.isDisabled()).toBe(true);
    expect(await dialog().locator('.hotkey-actions button').isDisabled()).toBe(true);
    await ui.resolve(call, result);

    if (closeAfter === 0) {
      await expect.poll(() => dialog().count()).toBe(0);
      await ui.waitForCall('get_transforms_by_pack', 1);
      return;
    }
    await expect.poll(() => dialog().locator('.error-message').textContent()).toBe(message);
    expect(await save.textContent()).toBe('Save');
    if (closeAfter === null) {
      await ui.page.clock.runFor(10_000);
      expect(await dialog().count()).toBe(1);
      expect(await loads()).toBe(1);
      return;
    }
    await ui.page.clock.runFor(closeAfter - 1);
    expect(await dialog().count()).toBe(1);
    await ui.page.clock.runFor(1);
    await expect.poll(() => dialog().count()).toBe(0);
    // The close reloads the list, so the table shows the hotkeys as the program now holds them.
    await ui.waitForCall('get_transforms_by_pack', 1);
  });

  it('keeps the dialog open with the reason when saving fails', async () => {
    await open();
    await recordValid('json_to_csv');
    await dialog().locator('.modal-footer .btn-primary').click();
    await ui.reject(await ui.waitForCall('set_transform_hotkey'), 'Hotkey conflict: Ctrl+Shift+K is already bound to csv_to_sql');
    await expect.poll(() => dialog().locator('.error-message').textContent()).toBe(
      'Failed to save: Hotkey conflict: Ctrl+Shift+K is already bound to csv_to_sql',
    );
    expect(await dialog().locator('.modal-footer .btn-primary').isEnabled()).toBe(true);
  });

  it('ends a pending close with the dialog, so it cannot close the next one', async () => {
    await open({ clock: true });
    await recordValid('json_to_csv');
    await ui.page.clock.pauseAt(new Date('2031-01-01T00:00:00Z'));
    await dialog().locator('.modal-footer .btn-primary').click();
    await ui.resolve(await ui.waitForCall('set_transform_hotkey'), RESULT({ warning: 'This key combination may not work on macOS' }));
    await dialog().locator('.error-message').waitFor();

    await dialog().locator('.modal-footer button', { hasText: 'Cancel' }).click();
    expect(await dialog().count()).toBe(0);
    await showTransforms(ui, { ok: PACKS }, 1);
    await rowOf('csv_to_json').locator('button', { hasText: 'Change' }).click();
    await ui.page.clock.runFor(5000);
    expect(await dialog().locator('.transform-info strong').textContent()).toBe('CSV → JSON');
    expect(await loads()).toBe(2);
  });

  it('clears a hotkey, showing a failure and closing on success', async () => {
    await open();
    await rowOf('csv_to_json').locator('button', { hasText: 'Change' }).click();
    expect(await dialog().locator('.current-hotkey > span').first().textContent()).toBe('Current hotkey:');
    expect(await caps('.current-hotkey')).toEqual(['⌃', '⇧', '⌘', 'K']);

    const clear = dialog().locator('.modal-footer .btn-danger');
    expect(await clear.textContent()).toBe('Clear Hotkey');
    await clear.click();
    const first = await ui.waitForCall('set_transform_hotkey');
    expect(first.args).toEqual({ transformId: 'csv_to_json', hotkey: null });
    expect(await clear.isDisabled()).toBe(true);
    await ui.reject(first, 'IO error: read-only file system');
    await expect.poll(() => dialog().locator('.error-message').textContent()).toBe('Failed to clear: IO error: read-only file system');
    expect(await clear.isEnabled()).toBe(true);

    await clear.click();
    await ui.resolve(await ui.waitForCall('set_transform_hotkey', 1), RESULT({ warning: 'not read' }));
    await expect.poll(() => dialog().count()).toBe(0);
    await ui.waitForCall('get_transforms_by_pack', 1);
  });

  it('closes by ×, Cancel or a click beside it, not by a click inside; each close reloads', async () => {
    await open();
    const openIt = () => rowOf('json_to_csv').locator('.col-actions button').click();
    let reloads = 0;
    for (const close of [
      () => dialog().locator('.modal-close', { hasText: '×' }).click(),
      () => dialog().locator('.modal-footer button', { hasText: 'Cancel' }).click(),
      () => ui.page.mouse.click(5, 5),
    ]) {
      await openIt();
      await dialog().locator('.transform-info').click();
      await dialog().locator('.hotkey-hint').click();
      expect(await dialog().count()).toBe(1);
      await close();
      expect(await dialog().count()).toBe(0);
      reloads++;
      await showTransforms(ui, { ok: PACKS }, reloads);
    }
    expect(await loads()).toBe(4);
  });
});

describe('recording sessions', () => {
  const record = () => dialog().locator('.hotkey-actions button');

  it('restarts a running recording, and the restarted one takes the answer', async () => {
    await open();
    await rowOf('json_to_csv').locator('.col-actions button').click();
    await record().click();
    await ui.page.keyboard.down('Control');
    await expect.poll(() => caps('.recording')).toEqual(['⌃']);
    await ui.page.keyboard.up('Control');
    await record().click();
    // The restart empties what was held.
    await expect.poll(() => dialog().locator('.recording kbd').count()).toBe(0);
    await ui.page.keyboard.press('Control+Shift+K');
    await ui.resolve(await ui.waitForCall('validate_hotkey'), VALID('Ctrl+Shift+K'));
    await dialog().locator('.recorded .validation-ok').waitFor();
    expect(await record().textContent()).toBe('Record New Hotkey');
    expect(await dialog().locator('.modal-footer .btn-primary').isEnabled()).toBe(true);
  });

  it('drops the answer of an earlier recording that arrives during a later one', async () => {
    await open();
    await rowOf('json_to_csv').locator('.col-actions button').click();
    await record().click();
    await ui.page.keyboard.press('Control+Shift+K');
    const earlier = await ui.waitForCall('validate_hotkey');
    await record().click();
    await ui.page.keyboard.press('Control+Shift+L');
    const later = await ui.waitForCall('validate_hotkey', 1);
    expect(later.args).toEqual({ hotkey: 'Ctrl+Shift+L' });

    await ui.resolve(earlier, VALID('Ctrl+Shift+K'));
    await ui.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(await record().textContent()).toBe('Recording...');
    expect(await caps('.recording')).toEqual(['⌃', '⇧', 'L']);
    expect(await dialog().locator('.modal-footer .btn-primary').isDisabled()).toBe(true);

    await ui.resolve(later, VALID('Ctrl+Shift+L'));
    await dialog().locator('.recorded .validation-ok').waitFor();
    expect(await caps('.recorded')).toEqual(['⌃', '⇧', 'L']);
  });
});

describe('global hotkeys while recording', () => {
  it('suspends them from Record, renews every second, and resumes once a combination is captured', async () => {
    await open({ clock: true });
    await ui.page.clock.pauseAt(new Date('2031-01-01T00:00:00Z'));
    await rowOf('json_to_csv').locator('.col-actions button').click();
    expect(await ui.recordings()).toEqual([]);
    await dialog().locator('.hotkey-actions button').click();
    await expect.poll(() => ui.recordings()).toEqual([true]);
    await ui.page.clock.runFor(999);
    expect(await ui.recordings()).toEqual([true]);
    await ui.page.clock.runFor(1);
    expect(await ui.recordings()).toEqual([true, true]);
    await ui.page.clock.runFor(2000);
    expect(await ui.recordings()).toEqual([true, true, true, true]);
    // A modifier alone keeps recording.
    await ui.page.keyboard.press('Control');
    await ui.page.keyboard.press('Control+Alt+M');
    await ui.resolve(await ui.waitForCall('validate_hotkey'), VALID('Ctrl+Alt+M'));
    await expect.poll(() => ui.recordings()).toEqual([true, true, true, true, false]);
    await ui.page.clock.runFor(5000);
    expect(await ui.recordings()).toEqual([true, true, true, true, false]);
  });

  const hidePage = () =>
    ui.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });

  it.each([
    ['Escape, which keeps the dialog open', () => ui.page.keyboard.press('Escape'), 1],
    ['Cancel', () => dialog().locator('.modal-footer button', { hasText: 'Cancel' }).click(), 0],
    ['×', () => dialog().locator('.modal-close').click(), 0],
    ['a click beside the dialog', () => ui.page.mouse.click(5, 5), 0],
    ['Clear Hotkey', () => dialog().locator('.modal-footer .btn-danger').click(), 1],
    ['leaving the view', () => ui.page.evaluate(() => window.dispatchEvent(new Event('navigate-to-packs'))), 0],
    ['the page going away', () => ui.page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide'))), 1],
    ['the page being hidden', hidePage, 1],
  ] as const)('resumes them on %s', async (_label, end, dialogsLeft) => {
    await open({ clock: true });
    await ui.page.clock.pauseAt(new Date('2031-01-01T00:00:00Z'));
    await rowOf('csv_to_json').locator('.col-actions button').click();
    await dialog().locator('.hotkey-actions button').click();
    await expect.poll(() => ui.recordings()).toEqual([true]);
    await end();
    await expect.poll(() => ui.recordings()).toEqual([true, false]);
    await ui.page.clock.runFor(5000);
    expect(await ui.recordings()).toEqual([true, false]);
    expect(await dialog().count()).toBe(dialogsLeft);
    expect(await ui.callsOf('validate_hotkey')).toEqual([]);
    // The label follows in a render of its own, which a busy machine may not have made yet.
    if (dialogsLeft === 1) {
      await expect.poll(() => dialog().locator('.hotkey-actions button').textContent()).toBe('Record New Hotkey');
    }
  });
});

describe('the dialog as a modal dialog', () => {
  const focused = () =>
    ui.page.evaluate(() => {
      const active = document.activeElement as HTMLElement | null;
      return {
        inDialog: !!active?.closest('.modal'),
        row: active?.closest('.table-row')?.getAttribute('data-transform-id') ?? null,
        text: active?.textContent ?? null,
      };
    });

  it.each([
    ['Escape', () => ui.page.keyboard.press('Escape')],
    ['Cancel', () => dialog().locator('.modal-footer button', { hasText: 'Cancel' }).click()],
    ['×', () => dialog().locator('.modal-close').click()],
  ] as const)('closes by %s and gives the focus back to the row button, also after the reload', async (_label, close) => {
    await open();
    await rowOf('csv_to_json').locator('.col-actions button').focus();
    await ui.page.keyboard.press('Enter');
    await dialog().waitFor();
    expect((await focused()).inDialog).toBe(true);
    await close();
    await expect.poll(() => dialog().count()).toBe(0);
    expect(await focused()).toEqual({ inDialog: false, row: 'csv_to_json', text: 'Change' });
    await showTransforms(ui, { ok: PACKS }, 1);
    expect(await focused()).toEqual({ inDialog: false, row: 'csv_to_json', text: 'Change' });
  });

  it('keeps Tab and Shift+Tab inside the dialog', async () => {
    await open();
    await rowOf('csv_to_json').locator('.col-actions button').click();
    const order = ['×', 'Record New Hotkey', 'Clear Hotkey', 'Cancel'];
    const seen: (string | null)[] = [];
    for (let i = 0; i < order.length + 1; i++) {
      await ui.page.keyboard.press('Tab');
      const now = await focused();
      expect(now.inDialog).toBe(true);
      seen.push(now.text);
    }
    // Save is disabled until a combination is valid, so it is skipped.
    expect(seen).toEqual([...order, '×']);
    await ui.page.keyboard.press('Shift+Tab');
    expect((await focused()).text).toBe('Cancel');
  });

  it.each([
    [700, 500, 'dark'],
    [700, 500, 'light'],
    [900, 650, 'dark'],
    [900, 650, 'light'],
  ] as const)('shows Record and Save without scrolling at %ix%i (%s)', async (width, height, scheme) => {
    await open({ width, height, scheme });
    // The tallest dialog: a current hotkey and a two-line message.
    await rowOf('csv_to_json').locator('.col-actions button').click();
    await dialog().locator('.hotkey-actions button').click();
    await ui.page.keyboard.press('Control+Shift+K');
    await ui.resolve(await ui.waitForCall('validate_hotkey'), { valid: false, normalized: '', display: '', error: 'Hotkey error: taken by the desktop\nRecord another one' });
    await dialog().locator('.error-message').waitFor();
    await ui.page.mouse.move(0, 0);
    // Measure where the dialog comes to rest, after its slide-in.
    await dialog().evaluate((modal) =>
      Promise.all(modal.getAnimations({ subtree: true }).filter((a) => a.effect?.getComputedTiming().endTime !== Infinity).map((a) => a.finished)),
    );
    const layout = await dialog().evaluate((modal) => {
      const body = modal.querySelector('.modal-body') as HTMLElement;
      const box = (selector: string) => {
        const r = modal.querySelector(selector)!.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      };
      const view = body.getBoundingClientRect();
      return {
        overflow: body.scrollHeight - body.clientHeight,
        body: { top: view.top, bottom: view.bottom },
        record: box('.hotkey-actions button'),
        save: box('.modal-footer .btn-primary'),
        window: window.innerHeight,
      };
    });
    expect(layout.record.top).toBeGreaterThanOrEqual(layout.body.top);
    expect(layout.record.bottom).toBeLessThanOrEqual(layout.body.bottom);
    expect(layout.save.top).toBeGreaterThanOrEqual(0);
    expect(layout.save.bottom).toBeLessThanOrEqual(layout.window);
    if (width === 900) expect(layout.overflow).toBeLessThanOrEqual(0);
    await ui.screenshot(`dialog-full-${width}x${height}-${scheme}`);
  });
});
