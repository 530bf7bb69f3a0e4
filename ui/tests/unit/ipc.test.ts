import { afterEach, describe, expect, it, vi } from 'vitest';
import * as ipc from '../../src/ipc';

type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

function installBridge(invoke: Invoke) {
  const spy = vi.fn(invoke);
  (globalThis as { varnel?: unknown }).varnel = { invoke: spy };
  return spy;
}

afterEach(() => {
  delete (globalThis as { varnel?: unknown }).varnel;
});

const aiConfig = { default_provider: 'openai', enabled: true, providers: {} };
const apiConfig = {
  url: 'https://example.test',
  method: 'GET',
  api_key_header: 'Authorization',
  api_key: '',
  template: '{{q}}',
  response_path: null,
  headers: { 'X-Query-Param': 'q' },
};

describe('command wrappers', () => {
  it.each([
    ['getTransformsByPack', () => ipc.getTransformsByPack(), 'get_transforms_by_pack', {}],
    ['setTransformEnabled', () => ipc.setTransformEnabled('csv_to_json', false), 'set_transform_enabled', { transformId: 'csv_to_json', enabled: false }],
    ['validateHotkey', () => ipc.validateHotkey('Ctrl+Shift+K'), 'validate_hotkey', { hotkey: 'Ctrl+Shift+K' }],
    ['setTransformHotkey', () => ipc.setTransformHotkey('a', 'Ctrl+K'), 'set_transform_hotkey', { transformId: 'a', hotkey: 'Ctrl+K' }],
    ['setTransformHotkey (clear)', () => ipc.setTransformHotkey('a', null), 'set_transform_hotkey', { transformId: 'a', hotkey: null }],
    ['getPacks', () => ipc.getPacks(), 'get_packs', {}],
    ['getSettings', () => ipc.getSettings(), 'get_settings', {}],
    ['setSetting', () => ipc.setSetting('auto_paste', true), 'set_setting', { key: 'auto_paste', value: true }],
    ['getVersion', () => ipc.getVersion(), 'get_version', {}],
    ['getAiConfig', () => ipc.getAiConfig(), 'get_ai_config', {}],
    ['setAiConfig', () => ipc.setAiConfig(aiConfig), 'set_ai_config', { config: aiConfig }],
    ['setAiApiKey', () => ipc.setAiApiKey('openai', ' sk-1 '), 'set_ai_api_key', { provider: 'openai', apiKey: ' sk-1 ' }],
    ['clearAiApiKey', () => ipc.clearAiApiKey('anthropic'), 'clear_ai_api_key', { provider: 'anthropic' }],
    ['getTransforms', () => ipc.getTransforms(), 'get_transforms', {}],
    ['resolveDirectory', () => ipc.resolveDirectory('plugins'), 'plugin:path|resolve_directory', { directory: 'plugins' }],
    ['openInDesktop', () => ipc.openInDesktop('file:///home/ann/.config/Varnel/'), 'plugin:shell|open', { path: 'file:///home/ann/.config/Varnel/' }],
    ['getCustomApiConfig', () => ipc.getCustomApiConfig(), 'get_custom_api_config', {}],
    ['setCustomApiConfig', () => ipc.setCustomApiConfig(apiConfig), 'set_custom_api_config', { config: apiConfig }],
    ['isAutostartEnabled', () => ipc.isAutostartEnabled(), 'plugin:autostart|is_enabled', {}],
    ['enableAutostart', () => ipc.enableAutostart(), 'plugin:autostart|enable', {}],
    ['disableAutostart', () => ipc.disableAutostart(), 'plugin:autostart|disable', {}],
  ])('%s sends its command with camelCase arguments', async (_label, call, name, args) => {
    const invoke = installBridge(async () => 'answer');
    await expect(call()).resolves.toBe('answer');
    expect(invoke.mock.calls).toEqual([[name, args]]);
  });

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
