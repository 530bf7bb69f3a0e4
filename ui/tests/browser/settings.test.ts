// The Settings view against the stub bridge: its five loads, the switches (start at login
// through the plugin), the custom API form's save and test, the AI provider rows, and what
// failures show or only write to the developer console.
import { describe, expect, it } from 'vitest';
import { pageSuite, type PageUnderTest } from '../support/browser';
import { DEFAULT_AI, DEFAULT_CUSTOM_API, DEFAULT_SETTINGS, SETTINGS_LOADS, answer, showSettings, showTransforms, type SettingsAnswers } from '../support/views';
import type { AiConfig, CustomApiConfig, GlobalSettings } from '../../src/types';

const suite = pageSuite();
let ui: PageUnderTest;

async function open(answers: SettingsAnswers = {}) {
  ui = await suite.open({ height: 2900 });
  await showTransforms(ui, { ok: [] });
  await showSettings(ui, answers);
}

const view = () => ui.page.locator('.settings-view');
const section = (title: string) => ui.page.locator('.settings-section', { has: ui.page.locator(`h3:text-is("${title}")`) });
const checkbox = (label: string) => ui.page.getByRole('checkbox', { name: label, exact: true });
/** Clicks a switch where a person does: on its track. */
const flip = (label: string) => checkbox(label).locator('xpath=..').locator('.toggle-slider').click();
const field = (label: string) => ui.page.getByLabel(label, { exact: false });
const result = () => ui.page.locator('.api-test-result');
const settle = () => ui.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));

/** Every row of a section as "label | description". */
const rows = (title: string) =>
  section(title)
    .locator('.setting-item')
    .evaluateAll((items) =>
      items.map((i) => `${i.querySelector('.setting-info > :first-child')?.textContent} | ${i.querySelector('.setting-description')?.textContent}`),
    );

describe('showing the view', () => {
  it('starts five loads at once, waits only for the settings, and draws every section', async () => {
    ui = await suite.open();
    await showTransforms(ui, { ok: [] });
    await ui.page.locator('.nav-list button', { hasText: 'Settings' }).click();
    await ui.waitForCall('plugin:autostart|is_enabled');
    await ui.waitForCall('plugin:path|resolve_directory', 2);
    const calls = (await ui.calls()).filter((c) => !c.name.startsWith('get_transforms'));
    expect(calls.slice(SETTINGS_LOADS.length).map((c) => [c.name, c.args])).toEqual(
      ['config', 'plugins', 'home'].map((directory) => ['plugin:path|resolve_directory', { directory }]),
    );
    calls.splice(SETTINGS_LOADS.length);
    expect(calls.map((c) => [c.name, c.args])).toEqual(SETTINGS_LOADS.map((name) => [name, {}]));

    // The other four answer first; the view waits for the settings alone.
    await answer(ui, 'get_version', { ok: '0.1.0-test' });
    await answer(ui, 'get_ai_config', { ok: DEFAULT_AI });
    await answer(ui, 'get_custom_api_config', { ok: DEFAULT_CUSTOM_API });
    await answer(ui, 'plugin:autostart|is_enabled', { ok: true });
    await settle();
    expect(await view().locator('.loading').textContent()).toBe('Loading settings...');
    await answer(ui, 'get_settings', { ok: DEFAULT_SETTINGS });
    await view().locator('.view-header').waitFor();

    expect(await view().locator('.view-header h2').textContent()).toBe('Settings');
    expect(await view().locator('.view-header .subtitle').textContent()).toBe('Configure global Varnel behavior');
    expect(await view().locator('.settings-sections > .settings-section > h3').allTextContents()).toEqual([
      'Behavior',
      'Startup',
      'Custom API Transform',
      'AI Providers',
      'About',
      'Advanced',
    ]);
    expect(await rows('Behavior')).toEqual([
      'Auto-paste after transform | Automatically paste the transformed content after updating the clipboard',
      'Show notifications | Display notifications when transforms complete or fail',
    ]);
    expect(await checkbox('Auto-paste after transform').isChecked()).toBe(false);
    expect(await checkbox('Show notifications').isChecked()).toBe(true);
    expect(await rows('Startup')).toEqual(['Launch at login | Automatically start Varnel when you log in']);
    expect(await checkbox('Launch at login').isChecked()).toBe(true);
    // AI off: only its switch.
    expect(await rows('AI Providers')).toEqual(['Enable AI transforms | Allow AI-powered clipboard transformations (requires API key)']);
    expect(await checkbox('Enable AI transforms').isChecked()).toBe(false);

    const about = section('About');
    expect(await about.locator('.app-info :is(h3, h4)').textContent()).toBe('Varnel');
    expect(await about.locator('.version-info').textContent()).toBe('Version 0.1.0-test');
    expect(await about.locator('.about-description').textContent()).toBe(
      'A clipboard transformation tool for power users. Transform your clipboard content with customizable hotkeys.',
    );
    // Plain text with the links' look: there is nothing to open behind them.
    expect(await about.locator('.about-links .link').allTextContents()).toEqual(['View on GitHub', 'Report an Issue', 'Documentation']);
    expect(await about.locator('a, [href], [role=link]').count()).toBe(0);

    // No folder line until the program names the folders.
    expect(await rows('Advanced')).toEqual([
      'Configuration directory | ',
      'Plugins directory | ',
      'Reset all settings | Reset all settings to their default values',
    ]);
    expect(await section('Advanced').locator('.config-path').count()).toBe(2);
    expect(await section('Advanced').locator('button', { hasText: 'Open' }).evaluateAll((b) => b.map((e) => (e as HTMLButtonElement).disabled))).toEqual([true, true]);
    for (const i of [0, 1, 2]) {
      const call = await ui.waitForCall('plugin:path|resolve_directory', i);
      await ui.resolve(call, ({ config: '/home/ann/.config/Varnel', plugins: '/home/ann/.config/Varnel/plugins', home: '/home/ann' } as Record<string, string>)[String(call.args.directory)]);
    }
    await expect.poll(() => rows('Advanced')).toEqual([
      'Configuration directory | ~/.config/Varnel/',
      'Plugins directory | ~/.config/Varnel/plugins/',
      'Reset all settings | Reset all settings to their default values',
    ]);
    expect(await section('Advanced').locator('.setting-item.danger-zone .btn-small.btn-danger').textContent()).toBe('Reset');
    expect(await section('Advanced').locator('button').allTextContents()).toEqual(['Open', 'Open', 'Reset']);
  });

  it.each([
    ['a failure', { error: 'Config error: unreadable' }, 'Failed to load settings: Config error: unreadable'],
    // Refused at the bridge, which names the command and what was expected.
    ['no settings object', { ok: null }, 'Failed to load settings: unexpected answer from get_settings: `answer`: expected GlobalSettings'],
  ])('shows only the error placeholder after %s', async (_label, settings, text) => {
    await open({ settings });
    expect(await ui.page.locator('.settings-view > .error').textContent()).toBe(text);
    expect(await view().locator('.view-header, .settings-section').count()).toBe(0);
  });

  it('reports the other failed loads to the console and keeps their defaults', async () => {
    await open({
      version: { error: 'v' },
      ai: { error: 'a' },
      customApi: { error: 'c' },
      autostart: { error: 'Command plugin:autostart|is_enabled not allowed by ACL' },
    });
    expect(ui.consoleErrors).toEqual([
      'Failed to get version: v',
      'Failed to load AI config: a',
      'Failed to load Custom API config: c',
      'Failed to get autostart status: Command plugin:autostart|is_enabled not allowed by ACL',
    ]);
    expect(await section('About').locator('.version-info').textContent()).toBe('Version 0.1.0');
    expect(await checkbox('Launch at login').isChecked()).toBe(false);
    // Without an AI configuration the switch is inert.
    await flip('Enable AI transforms');
    await settle();
    expect(await checkbox('Enable AI transforms').isChecked()).toBe(false);
    expect(await ui.callsOf('set_ai_config')).toEqual([]);
    // The form keeps its first values: GET with the query parameter "text".
    expect(await ui.page.locator('.method-btn.active').textContent()).toBe('GET');
    expect(await field('Query Parameter').inputValue()).toBe('text');
    expect(await ui.page.locator('.input-preview').textContent()).toBe('?text=...');
    expect(await field('Header Name').inputValue()).toBe('Authorization');
  });
});

describe('switches', () => {
  it('sends the negated value and shows the answer; a failure leaves the switch', async () => {
    await open();
    await flip('Show notifications');
    const call = await ui.waitForCall('set_setting');
    expect(call.args).toEqual({ key: 'show_notifications', value: false });
    expect(await checkbox('Show notifications').isChecked()).toBe(true);
    await ui.resolve(call, { ...DEFAULT_SETTINGS, show_notifications: false, auto_paste: true });
    await expect.poll(() => checkbox('Show notifications').isChecked()).toBe(false);
    // The whole answer is taken.
    expect(await checkbox('Auto-paste after transform').isChecked()).toBe(true);

    await flip('Auto-paste after transform');
    const second = await ui.waitForCall('set_setting', 1);
    expect(second.args).toEqual({ key: 'auto_paste', value: false });
    await ui.reject(second, 'IO error: disk full');
    await settle();
    expect(await checkbox('Auto-paste after transform').isChecked()).toBe(true);
    expect(ui.consoleErrors).toEqual(['Failed to update auto_paste: IO error: disk full']);
  });

  it('launches at login through the plugin: a failing enable leaves the switch off', async () => {
    await open({ autostart: { ok: false } });
    await flip('Launch at login');
    const enable = await ui.waitForCall('plugin:autostart|enable');
    expect(enable.args).toEqual({});
    await ui.reject(enable, 'Failed to write the autostart entry: read-only file system');
    await settle();
    expect(await checkbox('Launch at login').isChecked()).toBe(false);
    expect(ui.consoleErrors).toEqual(['Failed to toggle autostart: Failed to write the autostart entry: read-only file system']);

    await flip('Launch at login');
    const again = await ui.waitForCall('plugin:autostart|enable', 1);
    expect(await checkbox('Launch at login').isChecked()).toBe(false);
    await ui.resolve(again, null);
    await expect.poll(() => checkbox('Launch at login').isChecked()).toBe(true);

    await flip('Launch at login');
    await ui.resolve(await ui.waitForCall('plugin:autostart|disable'), null);
    await expect.poll(() => checkbox('Launch at login').isChecked()).toBe(false);
    // The global setting is never touched by this switch.
    expect(await ui.callsOf('set_setting')).toEqual([]);
  });
});

describe('the custom API form', () => {
  it('draws every single-line field of the form at one height, whatever its type', async () => {
    await open({ customApi: { ok: { ...DEFAULT_CUSTOM_API, method: 'GET' } } });
    const heights = await section('Custom API Transform')
      .locator('input.form-input')
      .evaluateAll((inputs) => inputs.map((i) => `${(i as HTMLInputElement).type} ${i.getBoundingClientRect().height}`));
    // URL, query parameter, header name, header value (a password field), response path.
    expect(heights.map((h) => h.split(' ')[0])).toEqual(['text', 'text', 'text', 'password', 'text']);
    expect(new Set(heights.map((h) => h.split(' ')[1])).size, heights.join(', ')).toBe(1);
  });

  it("fills from the program's default configuration", async () => {
    await open();
    expect(await ui.page.locator('.custom-api-section .section-description').textContent()).toBe(
      'Connect to any REST API to transform your clipboard content',
    );
    expect(await ui.page.locator('.method-btn').allTextContents()).toEqual(['GET', 'POST', 'PUT', 'PATCH']);
    expect(await ui.page.locator('.method-btn.active').textContent()).toBe('POST');
    expect(await field('Endpoint URL').inputValue()).toBe('');
    expect(await field('Request Body').inputValue()).toBe('{"prompt": "{input}"}');
    expect(await ui.page.locator('.body-group .form-hint').textContent()).toBe('Use {{content}} as placeholder');
    expect(await ui.page.locator('.form-divider').textContent()).toBe('Authentication');
    expect(await field('Header Name').inputValue()).toBe('Authorization');
    expect(await field('Header Value').getAttribute('type')).toBe('password');
    expect(await field('Response Path').inputValue()).toBe('');
    expect(await ui.page.locator('label[for=custom-api-response-path] .label-optional').textContent()).toBe('optional');
    // Switching the method swaps the two fields; each keeps its text.
    await ui.page.locator('.method-btn', { hasText: 'GET' }).click();
    expect(await ui.page.locator('.body-group').count()).toBe(0);
    expect(await field('Query Parameter').inputValue()).toBe('text');
    await field('Query Parameter').fill('');
    expect(await ui.page.locator('.input-preview').textContent()).toBe('?text=...');
    await field('Query Parameter').fill('q');
    expect(await ui.page.locator('.input-preview').textContent()).toBe('?q=...');
    await ui.page.locator('.method-btn', { hasText: 'PATCH' }).click();
    expect(await field('Request Body').inputValue()).toBe('{"prompt": "{input}"}');
    expect(await ui.page.locator('.method-btn.active').textContent()).toBe('PATCH');
  });

  it('saves a GET configuration and shows it again on the next visit', async () => {
    const loaded: CustomApiConfig = { ...DEFAULT_CUSTOM_API, headers: { 'X-Trace': 'on' } };
    await open({ customApi: { ok: loaded } });
    await field('Endpoint URL').fill('https://api.example.com/v1/upper');
    await ui.page.locator('.method-btn', { hasText: 'GET' }).click();
    await field('Query Parameter').fill('q');
    await field('Header Value').fill('Bearer sk-1');

    const save = ui.page.locator('.btn-save');
    expect(await save.textContent()).toBe('Save Configuration');
    await save.click();
    const call = await ui.waitForCall('set_custom_api_config');
    const sent = {
      url: 'https://api.example.com/v1/upper',
      method: 'GET',
      api_key_header: 'Authorization',
      api_key: 'Bearer sk-1',
      template: '{{q}}',
      response_path: null,
      headers: { 'X-Trace': 'on', 'X-Query-Param': 'q' },
    };
    expect(JSON.stringify(call.args)).toBe(JSON.stringify({ config: sent }));
    expect(await save.textContent()).toBe('Saving...');
    expect(await save.isDisabled()).toBe(true);
    await ui.resolve(call, null);
    await expect.poll(() => result().textContent()).toBe('Configuration saved!');
    expect(await result().getAttribute('class')).toBe('api-test-result success');
    expect(await result().locator('svg.result-icon').getAttribute('data-icon')).toBe('check-circle');

    // A second save starts from the configuration last sent.
    await ui.page.locator('.method-btn', { hasText: 'POST' }).click();
    await field('Response Path').fill('choices.0.text');
    await save.click();
    expect(await result().count()).toBe(0);
    const second = await ui.waitForCall('set_custom_api_config', 1);
    expect(second.args).toEqual({
      config: { ...sent, method: 'POST', template: '{"prompt": "{input}"}', response_path: 'choices.0.text' },
    });
    await ui.reject(second, 'Transform not found: custom_api');
    await expect.poll(() => result().textContent()).toBe('Failed to save: Transform not found: custom_api');
    expect(await result().getAttribute('class')).toBe('api-test-result error');
    expect(ui.consoleErrors).toEqual(['Failed to save Custom API config: Transform not found: custom_api']);

    // The next visit fills the form from what the program answers: the saved GET configuration.
    await ui.page.locator('.nav-list button', { hasText: 'Packs' }).click();
    await showSettings(ui, { customApi: { ok: sent } }, 1);
    expect(await ui.page.locator('.method-btn.active').textContent()).toBe('GET');
    expect(await field('Query Parameter').inputValue()).toBe('q');
    expect(await field('Endpoint URL').inputValue()).toBe('https://api.example.com/v1/upper');
    expect(await field('Header Value').inputValue()).toBe('Bearer sk-1');
    expect(await result().count()).toBe(0);
    await ui.page.locator('.method-btn', { hasText: 'POST' }).click();
    expect(await field('Request Body').inputValue()).toBe('{{q}}');
  });

  it('tests the endpoint and reports the answer, cut after 100 characters', async () => {
    await open();
    const test = ui.page.locator('.btn-test');
    expect(await test.isDisabled()).toBe(true);
    await field('Endpoint URL').fill('https://api.example.com/v1/upper');
    await field('Request Body').fill('{"text": "{{content}}"}');
    expect(await test.textContent()).toBe('Test Connection');
    expect(await test.locator('svg').getAttribute('data-icon')).toBe('play');

    await test.click();
    const call = await ui.waitForCall('test_custom_api');
    expect(call.args).toEqual({
      url: 'https://api.example.com/v1/upper',
      method: 'POST',
      authHeader: 'Authorization',
      authValue: null,
      queryParam: null,
      bodyTemplate: '{"text": "{{content}}"}',
    });
    expect(await test.textContent()).toBe('Testing...');
    expect(await test.locator('.spinner').count()).toBe(1);
    expect(await test.isDisabled()).toBe(true);
    const long = `${'a'.repeat(100)}b`;
    await ui.resolve(call, long);
    await expect.poll(() => result().textContent()).toBe(`Success! Response: "${'a'.repeat(100)}..."`);

    // A path into an array, as the hint suggests.
    await field('Response Path').fill('choices.0.text');
    await test.click();
    await ui.resolve(await ui.waitForCall('test_custom_api', 1), { choices: [{ text: 'HELLO' }] });
    await expect.poll(() => result().textContent()).toBe('Success! Response: "HELLO"');
    const success = await result().boundingBox();

    // GET sends the query parameter and no body; an object without a path gets the hint.
    await field('Response Path').fill('');
    await ui.page.locator('.method-btn', { hasText: 'GET' }).click();
    await field('Header Name').fill('');
    await test.click();
    const get = await ui.waitForCall('test_custom_api', 2);
    expect(get.args).toMatchObject({ method: 'GET', authHeader: null, queryParam: 'text', bodyTemplate: null });
    await ui.resolve(get, { raw: 'plain text' });
    await expect.poll(() => result().textContent()).toBe(
      'Success! Response received. You may want to set a response path to extract specific data.',
    );

    await test.click();
    await ui.reject(await ui.waitForCall('test_custom_api', 3), 'HTTP 404: gone');
    await expect.poll(() => result().textContent()).toBe('Test failed: HTTP 404: gone');
    expect(await result().locator('svg.result-icon').getAttribute('data-icon')).toBe('x-circle');
    // One line either way, and the same height.
    expect((await result().boundingBox())?.height).toBe(success?.height);
    expect(ui.consoleErrors).toEqual(['Custom API test failed: HTTP 404: gone']);
  });
});

describe('Advanced', () => {
  const advanced = () => section('Advanced');
  const openButton = (n: number) => advanced().locator('button', { hasText: 'Open' }).nth(n);

  it('shows the folders the program names; a failed look-up leaves its line blank', async () => {
    await open({
      folders: { config: { ok: '/srv/conf/Varnel' }, plugins: { error: 'Unknown folder' }, home: { ok: '/home/ann' } },
    });
    expect(await rows('Advanced')).toEqual([
      'Configuration directory | /srv/conf/Varnel/',
      'Plugins directory | ',
      'Reset all settings | Reset all settings to their default values',
    ]);
    expect(ui.consoleErrors).toEqual(['Failed to find the plugins folder: Unknown folder']);
    expect(await openButton(0).isEnabled()).toBe(true);
    expect(await openButton(1).isDisabled()).toBe(true);
  });

  it('opens each folder as a file URL through the desktop, and shows a refusal', async () => {
    await open({
      folders: { config: { ok: '/home/ann/My Config/Varnel' }, plugins: { ok: '/home/ann/My Config/Varnel/plugins' }, home: { ok: '/home/ann' } },
    });
    expect(await advanced().locator('.config-path').allTextContents()).toEqual(['~/My Config/Varnel/', '~/My Config/Varnel/plugins/']);
    await openButton(0).click();
    const first = await ui.waitForCall('plugin:shell|open');
    expect(first.args).toEqual({ path: 'file:///home/ann/My%20Config/Varnel/' });
    await ui.resolve(first, null);
    await openButton(1).click();
    const second = await ui.waitForCall('plugin:shell|open', 1);
    expect(second.args).toEqual({ path: 'file:///home/ann/My%20Config/Varnel/plugins/' });
    await ui.reject(second, 'No program opens folders on this desktop');
    await expect.poll(() => advanced().locator('.advanced-error').textContent()).toBe('Failed to open folder: No program opens folders on this desktop');
  });

  it('resets every switch to its default only after a confirmation, and touches nothing else', async () => {
    const changed = { auto_paste: true, show_notifications: false, start_on_login: true, show_in_dock: true, play_sound: true };
    await open({ settings: { ok: changed } });
    const reset = () => advanced().locator('.danger-zone button.btn-danger');
    const description = () => advanced().locator('.danger-zone .setting-description').textContent();

    // A first press only asks; Cancel asks no more.
    await reset().click();
    expect(await description()).toBe('Put every switch back to its default? Hotkeys, keys and plugins stay.');
    await advanced().locator('.danger-zone button', { hasText: 'Cancel' }).click();
    expect(await description()).toBe('Reset all settings to their default values');
    await settle();
    expect(await ui.callsOf('set_setting')).toEqual([]);

    // A failure stops the reset and is shown.
    await reset().click();
    await advanced().locator('.danger-zone button', { hasText: 'Reset Settings' }).click();
    await ui.reject(await ui.waitForCall('set_setting'), 'IO error: read-only file system');
    await expect.poll(() => advanced().locator('.advanced-error').textContent()).toBe('Failed to reset settings: IO error: read-only file system');
    await settle();
    expect(await ui.callsOf('set_setting')).toHaveLength(1);

    await reset().click();
    await advanced().locator('.danger-zone button', { hasText: 'Reset Settings' }).click();
    let current: GlobalSettings = { ...changed };
    const sent: unknown[] = [];
    for (let i = 1; i <= 5; i++) {
      const call = await ui.waitForCall('set_setting', i);
      sent.push(call.args);
      current = { ...current, [String(call.args.key)]: call.args.value };
      await ui.resolve(call, current);
    }
    expect(sent).toEqual([
      { key: 'auto_paste', value: false },
      { key: 'show_notifications', value: true },
      { key: 'start_on_login', value: false },
      { key: 'show_in_dock', value: false },
      { key: 'play_sound', value: false },
    ]);
    await expect.poll(() => description()).toBe('Reset all settings to their default values');
    expect(await advanced().locator('.advanced-error').count()).toBe(0);
    expect(await checkbox('Auto-paste after transform').isChecked()).toBe(false);
    expect(await checkbox('Show notifications').isChecked()).toBe(true);
    const names = new Set((await ui.calls()).map((c) => c.name));
    for (const name of ['set_transform_hotkey', 'set_transform_enabled', 'clear_ai_api_key', 'set_ai_api_key', 'set_ai_config', 'set_plugin_enabled', 'set_custom_api_config']) {
      expect(names.has(name), name).toBe(false);
    }
  });
});

describe('AI providers', () => {
  const stored: AiConfig = {
    default_provider: 'mistral',
    enabled: false,
    providers: { anthropic: { name: 'anthropic', api_key_set: true, model: null } },
  };

  it('turns AI on with the whole configuration and shows the provider rows', async () => {
    await open({ ai: { ok: stored } });
    await flip('Enable AI transforms');
    const call = await ui.waitForCall('set_ai_config');
    expect(call.args).toEqual({ config: { ...stored, enabled: true } });
    expect(await section('AI Providers').locator('.setting-item').count()).toBe(1);
    await ui.resolve(call, null);
    await expect.poll(() => checkbox('Enable AI transforms').isChecked()).toBe(true);

    expect(await rows('AI Providers')).toEqual([
      'Enable AI transforms | Allow AI-powered clipboard transformations (requires API key)',
      'Default Provider | Choose your preferred AI provider',
      'OpenAI API Key | Enter your OpenAI API key',
      'Anthropic API Key | API key configured',
    ]);
    const select = ui.page.locator('select.select-input');
    expect(await select.locator('option').allTextContents()).toEqual(['Select provider...', 'OpenAI', 'Anthropic']);
    // A provider the page does not offer shows the empty choice.
    expect(await select.inputValue()).toBe('');
    expect(await ui.page.locator('.api-key-status').evaluateAll((e) => e.map((x) => x.className))).toEqual([
      'setting-description api-key-status not-configured',
      'setting-description api-key-status configured',
    ]);

    await select.selectOption('openai');
    const choice = await ui.waitForCall('set_ai_config', 1);
    expect(choice.args).toEqual({ config: { ...stored, enabled: true, default_provider: 'openai' } });
    await ui.reject(choice, 'IO error: disk full');
    await settle();
    expect(await select.inputValue()).toBe('');
    await select.selectOption('anthropic');
    await ui.resolve(await ui.waitForCall('set_ai_config', 2), null);
    await expect.poll(() => select.inputValue()).toBe('anthropic');
    await select.selectOption('');
    expect((await ui.waitForCall('set_ai_config', 3)).args).toMatchObject({ config: { default_provider: null } });

    expect(ui.consoleErrors).toEqual(['Failed to change provider: IO error: disk full']);
  });

  it('saves a key as typed, then empties the input and reloads the configuration', async () => {
    await open({ ai: { ok: { ...stored, enabled: true } } });
    const input = field('OpenAI API Key');
    expect(await input.getAttribute('type')).toBe('password');
    const save = ui.page.locator('.api-key-input', { has: input }).locator('button').first();
    expect(await save.isDisabled()).toBe(true);

    // Only spaces: Save is enabled but does nothing.
    await input.fill('   ');
    await save.click();
    await settle();
    expect(await ui.callsOf('set_ai_api_key')).toEqual([]);

    await input.fill(' sk-live-1 ');
    await save.click();
    const call = await ui.waitForCall('set_ai_api_key');
    expect(call.args).toEqual({ provider: 'openai', apiKey: ' sk-live-1 ' });
    expect(await save.textContent()).toBe('Saving...');
    expect(await save.isDisabled()).toBe(true);
    await ui.reject(call, 'Config error: Failed to store API key: no keyring');
    await expect.poll(() => save.textContent()).toBe('Save');
    expect(await input.inputValue()).toBe(' sk-live-1 ');
    expect(ui.consoleErrors).toEqual(['Failed to save openai API key: Config error: Failed to store API key: no keyring']);

    await save.click();
    await ui.resolve(await ui.waitForCall('set_ai_api_key', 1), null);
    // get_ai_config: the view's first load, then this reload.
    const reload = await ui.waitForCall('get_ai_config', 1);
    await expect.poll(() => input.inputValue()).toBe('');
    expect(await save.textContent()).toBe('Saving...');
    await ui.resolve(reload, {
      ...stored,
      enabled: true,
      default_provider: 'openai',
      providers: { ...stored.providers, openai: { name: 'openai', api_key_set: true, model: null } },
    });
    await expect.poll(() => section('AI Providers').locator('.api-key-status').first().textContent()).toBe('API key configured');
    expect(await save.textContent()).toBe('Save');
    expect(await ui.page.locator('select.select-input').inputValue()).toBe('openai');
  });

  it('removes a configured key, then reloads the configuration; a failure changes nothing', async () => {
    await open({ ai: { ok: { ...stored, enabled: true } } });
    const status = (n: number) => section('AI Providers').locator('.api-key-status').nth(n);
    const remove = section('AI Providers').locator('.api-key-input button', { hasText: /^Remov/ });
    // Only the configured Anthropic key has the button.
    expect(await remove.count()).toBe(1);
    expect(await status(1).textContent()).toBe('API key configured');
    expect(await ui.page.locator('.api-key-input', { has: field('Anthropic API Key') }).locator('button.btn-danger').textContent()).toBe('Remove');

    await remove.click();
    const first = await ui.waitForCall('clear_ai_api_key');
    expect(first.args).toEqual({ provider: 'anthropic' });
    expect(await remove.textContent()).toBe('Removing...');
    expect(await remove.isDisabled()).toBe(true);
    await ui.reject(first, 'Config error: Failed to delete API key: no keyring');
    await expect.poll(() => remove.textContent()).toBe('Remove');
    expect(ui.consoleErrors).toEqual(['Failed to remove anthropic API key: Config error: Failed to delete API key: no keyring']);
    expect(await ui.callsOf('get_ai_config')).toHaveLength(1);

    await remove.click();
    await ui.resolve(await ui.waitForCall('clear_ai_api_key', 1), null);
    await ui.resolve(await ui.waitForCall('get_ai_config', 1), { ...stored, enabled: true, providers: {} });
    await expect.poll(() => status(1).textContent()).toBe('Enter your Anthropic API key');
    expect(await remove.count()).toBe(0);
  });
});
