import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as ipc from '../../src/ipc';

const FIXTURES = fileURLToPath(new URL('../fixtures', import.meta.url));

type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

function installBridge(invoke: Invoke) {
  const spy = vi.fn(invoke);
  (globalThis as { varnel?: unknown }).varnel = { invoke: spy };
  return spy;
}

afterEach(() => {
  delete (globalThis as { varnel?: unknown }).varnel;
});

const settings = { auto_paste: true, show_notifications: true, start_on_login: false, show_in_dock: false, play_sound: false };
const pack = {
  id: 'core_free',
  name: 'Core Pack',
  description: '',
  features: [],
  transform_count: 1,
  coming_soon: false,
  icon: null,
};
const { coming_soon: _dropped, ...packWithoutFlag } = pack;
const entry = {
  id: 'csv_to_json',
  name: 'CSV → JSON',
  description: '',
  input_types: ['Csv'],
  output_type: 'PlainText',
  source: 'builtin',
  enabled: true,
  hotkey: null,
  runtime: 'native',
};

describe('answer check', () => {
  it.each([
    ['a field of the wrong kind', () => ipc.getSettings(), { ...settings, auto_paste: 'yes' }, 'get_settings: `auto_paste`: expected a boolean'],
    ['a missing field deep in a list', () => ipc.getTransformsByPack(), [{ pack: packWithoutFlag, transforms: [] }], 'get_transforms_by_pack: `[0].pack.coming_soon`: missing'],
    ['an alternative that is none of its kinds', () => ipc.getTransforms(), [entry, { ...entry, source: { plugin: 3 } }], "get_transforms: `[1].source`: expected 'builtin' or 'user' or PluginSource"],
    ['a map entry of the wrong kind', () => ipc.getAiConfig(), { default_provider: null, enabled: true, providers: { openai: { name: 'OpenAI', api_key_set: 1, model: null } } }, 'get_ai_config: `providers[…].api_key_set`: expected a boolean'],
    ['a list where a record belongs', () => ipc.getCustomApiConfig(), [], 'get_custom_api_config: `answer`: expected CustomApiConfig'],
    ['a value where none belongs', () => ipc.setTransformEnabled('a', true), 'done', 'set_transform_enabled: `answer`: expected null'],
    ['a text where a boolean belongs', () => ipc.isAutostartEnabled(), 'true', 'plugin:autostart|is_enabled: `answer`: expected a boolean'],
  ])('refuses %s, naming the command and the place', async (_label, call, answer, text) => {
    installBridge(async () => answer);
    await expect(call()).rejects.toBe(`unexpected answer from ${text}`);
  });

  it('never quotes the answer in its error', async () => {
    installBridge(async () => ({ ...settings, show_in_dock: 'secret clipboard text' }));
    const error: unknown = await ipc.getSettings().catch((e: unknown) => e);
    expect(error).toBe('unexpected answer from get_settings: `show_in_dock`: expected a boolean');
  });

  it('lets through answers that fit: optional keys absent, unknown keys extra, any shape where none is promised', async () => {
    const packs = [pack, { ...pack, color: '#10B981', added_later: 1 }];
    installBridge(async () => packs);
    await expect(ipc.getPacks()).resolves.toBe(packs);
    installBridge(async () => ({ raw: 'not json' }));
    await expect(ipc.testCustomApi({ url: 'https://x.test', method: 'GET' })).resolves.toEqual({ raw: 'not json' });
  });

  it('holds the page test fixtures to the contract', async () => {
    for (const [file, call] of [
      ['packs.json', () => ipc.getPacks()],
      ['transforms.json', () => ipc.getTransformsByPack()],
    ] as const) {
      const fixture: unknown = JSON.parse(readFileSync(join(FIXTURES, file), 'utf8'));
      installBridge(async () => fixture);
      await expect(call(), file).resolves.toBe(fixture);
    }
  });
});

describe('command wrappers', () => {
  it.each([
    ['empty texts', { authHeader: '', authValue: '', queryParam: '', bodyTemplate: '' }],
    ['absent fields', {}],
    ['nulls', { authHeader: null, authValue: null, queryParam: null, bodyTemplate: null }],
  ])('test_custom_api sends %s of the last four as null', async (_label, fields) => {
    const invoke = installBridge(async () => ({ raw: '' }));
    await ipc.testCustomApi({ url: 'https://x.test', method: 'POST', ...fields });
    expect(invoke.mock.calls[0]).toEqual([
      'test_custom_api',
      { url: 'https://x.test', method: 'POST', authHeader: null, authValue: null, queryParam: null, bodyTemplate: null },
    ]);
  });

  it('test_custom_api keeps non-empty texts unchanged, spaces included', async () => {
    const invoke = installBridge(async () => null);
    await ipc.testCustomApi({
      url: '',
      method: 'GET',
      authHeader: 'Authorization',
      authValue: ' ',
      queryParam: 'q',
      bodyTemplate: '{"text": "{{content}}"}',
    });
    expect(invoke.mock.calls[0][1]).toEqual({
      url: '',
      method: 'GET',
      authHeader: 'Authorization',
      authValue: ' ',
      queryParam: 'q',
      bodyTemplate: '{"text": "{{content}}"}',
    });
  });

  it('passes the host rejection through unchanged', async () => {
    installBridge(() => Promise.reject('Transform not found: custom_api'));
    await expect(ipc.getPacks()).rejects.toBe('Transform not found: custom_api');
  });

  it('reads the bridge at call time and rejects with a text when there is none', async () => {
    await expect(ipc.getPacks()).rejects.toBe('the settings window has no connection to Varnel');
    installBridge(async () => []);
    await expect(ipc.getPacks()).resolves.toEqual([]);
  });
});

describe('hotkeyRecording', () => {
  it('forwards to the bridge, and leaves an older bridge or a failing one alone', () => {
    const calls: boolean[] = [];
    (globalThis as { varnel?: unknown }).varnel = { invoke: vi.fn(), hotkeyRecording: (active: boolean) => calls.push(active) };
    ipc.hotkeyRecording(true);
    ipc.hotkeyRecording(false);
    expect(calls).toEqual([true, false]);

    installBridge(() => Promise.resolve(null));
    expect(() => ipc.hotkeyRecording(true)).not.toThrow();
    (globalThis as { varnel?: unknown }).varnel = {
      hotkeyRecording() {
        throw new Error('bridge gone');
      },
    };
    expect(() => ipc.hotkeyRecording(false)).not.toThrow();
    delete (globalThis as { varnel?: unknown }).varnel;
    expect(() => ipc.hotkeyRecording(false)).not.toThrow();
  });
});
