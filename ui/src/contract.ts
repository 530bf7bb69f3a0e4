// Generated from src/contract/commands.json by varnel-contract: do not edit.
// Every command the page may call: its arguments, its answer, and the answer's shape that
// the bridge checks (answers.ts) before a view sees it.
import type { Shape } from './answers';
import type {
  AiConfig,
  ClipboardContent,
  CustomApiConfig,
  GlobalSettings,
  HotkeyUpdateResult,
  HotkeyValidation,
  PackInfo,
  PackWithTransforms,
  PluginDetails,
  PluginSummary,
  TransformEntry,
  TransformResult,
} from './types';

export interface Commands {
  validate_hotkey: { args: { hotkey: string }; answer: HotkeyValidation };
  set_transform_hotkey: { args: { transformId: string; hotkey?: string | null }; answer: HotkeyUpdateResult };
  get_transforms: { args: Record<string, never>; answer: TransformEntry[] };
  search_transforms: { args: { query: string }; answer: TransformEntry[] };
  get_transforms_by_pack: { args: Record<string, never>; answer: PackWithTransforms[] };
  is_transform_coming_soon: { args: { transformId: string }; answer: boolean };
  execute_transform: { args: { transformId: string; content: string }; answer: TransformResult };
  get_last_result: { args: Record<string, never>; answer: TransformResult | null };
  set_transform_enabled: { args: { transformId: string; enabled: boolean }; answer: null };
  get_settings: { args: Record<string, never>; answer: GlobalSettings };
  set_setting: { args: { key: string; value: unknown }; answer: GlobalSettings };
  set_settings: { args: { settings: GlobalSettings }; answer: null };
  get_version: { args: Record<string, never>; answer: string };
  get_ai_config: { args: Record<string, never>; answer: AiConfig };
  set_ai_config: { args: { config: AiConfig }; answer: null };
  set_ai_api_key: { args: { provider: string; apiKey: string }; answer: null };
  clear_ai_api_key: { args: { provider: string }; answer: null };
  get_custom_api_config: { args: Record<string, never>; answer: CustomApiConfig };
  set_custom_api_config: { args: { config: CustomApiConfig }; answer: null };
  test_custom_api: { args: { url: string; method: string; authHeader?: string | null; authValue?: string | null; queryParam?: string | null; bodyTemplate?: string | null }; answer: unknown };
  get_plugins: { args: Record<string, never>; answer: PluginSummary[] };
  get_plugin_details: { args: { pluginId: string }; answer: PluginDetails | null };
  set_plugin_enabled: { args: { pluginId: string; enabled: boolean }; answer: null };
  get_packs: { args: Record<string, never>; answer: PackInfo[] };
  get_pack: { args: { packId: string }; answer: PackInfo | null };
  read_clipboard: { args: Record<string, never>; answer: ClipboardContent };
  write_clipboard: { args: { content: string }; answer: null };
  trigger_paste: { args: Record<string, never>; answer: null };
  show_settings: { args: Record<string, never>; answer: null };
  hide_settings: { args: Record<string, never>; answer: null };
  'plugin:path|resolve_directory': { args: { directory: 'config' | 'plugins' | 'home' }; answer: string };
  'plugin:shell|open': { args: { path: string }; answer: null };
  'plugin:autostart|is_enabled': { args: Record<string, never>; answer: boolean };
  'plugin:autostart|enable': { args: Record<string, never>; answer: null };
  'plugin:autostart|disable': { args: Record<string, never>; answer: null };
}

export const answerShapes: { readonly [K in keyof Commands]: Shape } = {
  validate_hotkey: { record: 'HotkeyValidation' },
  set_transform_hotkey: { record: 'HotkeyUpdateResult' },
  get_transforms: { list: { record: 'TransformEntry' } },
  search_transforms: { list: { record: 'TransformEntry' } },
  get_transforms_by_pack: { list: { record: 'PackWithTransforms' } },
  is_transform_coming_soon: 'boolean',
  execute_transform: { record: 'TransformResult' },
  get_last_result: { oneOf: [{ record: 'TransformResult' }, 'null'] },
  set_transform_enabled: 'null',
  get_settings: { record: 'GlobalSettings' },
  set_setting: { record: 'GlobalSettings' },
  set_settings: 'null',
  get_version: 'string',
  get_ai_config: { record: 'AiConfig' },
  set_ai_config: 'null',
  set_ai_api_key: 'null',
  clear_ai_api_key: 'null',
  get_custom_api_config: { record: 'CustomApiConfig' },
  set_custom_api_config: 'null',
  test_custom_api: 'unknown',
  get_plugins: { list: { record: 'PluginSummary' } },
  get_plugin_details: { oneOf: [{ record: 'PluginDetails' }, 'null'] },
  set_plugin_enabled: 'null',
  get_packs: { list: { record: 'PackInfo' } },
  get_pack: { oneOf: [{ record: 'PackInfo' }, 'null'] },
  read_clipboard: { record: 'ClipboardContent' },
  write_clipboard: 'null',
  trigger_paste: 'null',
  show_settings: 'null',
  hide_settings: 'null',
  'plugin:path|resolve_directory': 'string',
  'plugin:shell|open': 'null',
  'plugin:autostart|is_enabled': 'boolean',
  'plugin:autostart|enable': 'null',
  'plugin:autostart|disable': 'null',
};

/** Each record's fields in the program's order: key, shape, whether it may be absent. */
export const recordShapes: Readonly<Record<string, readonly (readonly [string, Shape, boolean])[]>> = {
  PackInfo: [
    ['id', 'string', false],
    ['name', 'string', false],
    ['description', 'string', false],
    ['features', { list: 'string' }, false],
    ['transform_count', 'number', false],
    ['coming_soon', 'boolean', false],
    ['icon', { oneOf: ['string', 'null'] }, false],
    ['color', { oneOf: ['string', 'null'] }, true],
  ],
  PluginSource: [
    ['plugin', 'string', false],
  ],
  TransformEntry: [
    ['id', 'string', false],
    ['name', 'string', false],
    ['description', 'string', false],
    ['input_types', { list: 'string' }, false],
    ['output_type', 'string', false],
    ['source', { oneOf: [{ literal: 'builtin' }, { literal: 'user' }, { record: 'PluginSource' }] }, false],
    ['enabled', 'boolean', false],
    ['hotkey', { oneOf: ['string', 'null'] }, false],
    ['runtime', 'string', false],
  ],
  PackTransformStatus: [
    ['id', 'string', false],
    ['name', 'string', false],
    ['description', 'string', false],
    ['input_types', { list: 'string' }, false],
    ['output_type', 'string', false],
    ['source', { oneOf: [{ literal: 'builtin' }, { literal: 'user' }, { record: 'PluginSource' }] }, false],
    ['enabled', 'boolean', false],
    ['hotkey', { oneOf: ['string', 'null'] }, false],
    ['runtime', 'string', false],
    ['is_coming_soon', 'boolean', false],
  ],
  PackWithTransforms: [
    ['pack', { record: 'PackInfo' }, false],
    ['transforms', { list: { record: 'PackTransformStatus' } }, false],
  ],
  UnknownContentType: [
    ['Unknown', 'string', false],
  ],
  ClipboardContent: [
    ['content_type', { oneOf: [{ literal: 'PlainText' }, { literal: 'Html' }, { literal: 'Rtf' }, { literal: 'Csv' }, { literal: 'Image' }, { record: 'UnknownContentType' }] }, false],
    ['text', { oneOf: ['string', 'null'] }, false],
    ['html', { oneOf: ['string', 'null'] }, false],
    ['image', { list: 'number' }, true],
  ],
  TransformResult: [
    ['success', 'boolean', false],
    ['content', { oneOf: [{ record: 'ClipboardContent' }, 'null'] }, false],
    ['error', { oneOf: ['string', 'null'] }, false],
    ['warnings', { list: 'string' }, false],
  ],
  HotkeyValidation: [
    ['valid', 'boolean', false],
    ['normalized', 'string', false],
    ['display', 'string', false],
    ['error', { oneOf: ['string', 'null'] }, false],
  ],
  HotkeyUpdateResult: [
    ['success', 'boolean', false],
    ['conflict_transform_id', { oneOf: ['string', 'null'] }, false],
    ['conflict_transform_name', { oneOf: ['string', 'null'] }, false],
    ['registration_error', { oneOf: ['string', 'null'] }, false],
    ['warning', { oneOf: ['string', 'null'] }, false],
    ['suggestion', { oneOf: ['string', 'null'] }, false],
  ],
  GlobalSettings: [
    ['auto_paste', 'boolean', false],
    ['show_notifications', 'boolean', false],
    ['start_on_login', 'boolean', false],
    ['show_in_dock', 'boolean', false],
    ['play_sound', 'boolean', false],
  ],
  AiProviderConfig: [
    ['name', 'string', false],
    ['api_key_set', 'boolean', false],
    ['model', { oneOf: ['string', 'null'] }, false],
  ],
  AiConfig: [
    ['default_provider', { oneOf: ['string', 'null'] }, false],
    ['enabled', 'boolean', false],
    ['providers', { map: { record: 'AiProviderConfig' } }, false],
  ],
  CustomApiConfig: [
    ['url', 'string', false],
    ['method', 'string', false],
    ['api_key_header', 'string', false],
    ['api_key', 'string', false],
    ['template', 'string', false],
    ['response_path', { oneOf: ['string', 'null'] }, false],
    ['headers', { map: 'string' }, false],
  ],
  PluginSummary: [
    ['id', 'string', false],
    ['name', 'string', false],
    ['description', 'string', false],
    ['version', 'string', false],
    ['author', { oneOf: ['string', 'null'] }, false],
    ['enabled', 'boolean', false],
    ['transform_count', 'number', false],
    ['transform_ids', { list: 'string' }, false],
  ],
  PluginDetails: [
    ['id', 'string', false],
    ['name', 'string', false],
    ['description', 'string', false],
    ['version', 'string', false],
    ['author', { oneOf: ['string', 'null'] }, false],
    ['homepage', { oneOf: ['string', 'null'] }, false],
    ['license', { oneOf: ['string', 'null'] }, false],
    ['enabled', 'boolean', false],
    ['transforms', { list: { record: 'TransformEntry' } }, false],
  ],
};
