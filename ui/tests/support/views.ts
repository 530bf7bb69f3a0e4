// Opening the Transforms and Settings views with their loads answered, and the records the
// program answers right after a first start.
import type { AiConfig, CustomApiConfig, GlobalSettings, PackTransformStatus, PackWithTransforms } from '../../src/types';
import type { PageUnderTest } from './browser';

/** One answer of the stub bridge: a value, or a rejection with the plain error text. */
export type Answer = { ok: unknown } | { error: unknown };

export async function answer(ui: PageUnderTest, name: string, reply: Answer, nth = 0): Promise<void> {
  const call = await ui.waitForCall(name, nth);
  if ('ok' in reply) await ui.resolve(call, reply.ok);
  else await ui.reject(call, reply.error);
}

export const DEFAULT_SETTINGS: GlobalSettings = {
  auto_paste: false,
  show_notifications: true,
  start_on_login: false,
  show_in_dock: false,
  play_sound: false,
};

export const DEFAULT_AI: AiConfig = { default_provider: null, enabled: false, providers: {} };

export const DEFAULT_CUSTOM_API: CustomApiConfig = {
  url: '',
  method: 'POST',
  api_key_header: 'Authorization',
  api_key: '',
  template: '{"prompt": "{input}"}',
  response_path: null,
  headers: {},
};

/** The folders the program names, as on a user's machine. */
export const DEFAULT_FOLDERS: Record<string, Answer> = {
  config: { ok: '/home/ann/.config/Varnel' },
  plugins: { ok: '/home/ann/.config/Varnel/plugins' },
  home: { ok: '/home/ann' },
};

export interface SettingsAnswers {
  /** Answers of `plugin:path|resolve_directory` by folder name. */
  folders?: Record<string, Answer>;
  settings?: Answer;
  version?: Answer;
  ai?: Answer;
  customApi?: Answer;
  autostart?: Answer;
}

/** The five loads of the Settings view, in the order the view starts them. */
export const SETTINGS_LOADS = ['get_settings', 'get_version', 'get_ai_config', 'get_custom_api_config', 'plugin:autostart|is_enabled'];

/**
 * Goes to Settings (the `visit`-th time) and answers its five loads, the settings load last
 * so that the sections draw with everything else in place.
 */
export async function showSettings(ui: PageUnderTest, answers: SettingsAnswers = {}, visit = 0): Promise<void> {
  await ui.page.locator('.nav-list button', { hasText: 'Settings' }).click();
  await answer(ui, 'get_version', answers.version ?? { ok: '0.1.0' }, visit);
  await answer(ui, 'get_ai_config', answers.ai ?? { ok: DEFAULT_AI }, visit);
  await answer(ui, 'get_custom_api_config', answers.customApi ?? { ok: DEFAULT_CUSTOM_API }, visit);
  await answer(ui, 'plugin:autostart|is_enabled', answers.autostart ?? { ok: false }, visit);
  for (let i = 0; i < 3; i++) {
    const call = await ui.waitForCall('plugin:path|resolve_directory', visit * 3 + i);
    const reply = (answers.folders ?? DEFAULT_FOLDERS)[String(call.args.directory)] ?? { error: 'unknown folder' };
    if ('ok' in reply) await ui.resolve(call, reply.ok);
    else await ui.reject(call, reply.error);
  }
  await answer(ui, 'get_settings', answers.settings ?? { ok: DEFAULT_SETTINGS }, visit);
  await ui.page.locator('.settings-view > :not(.loading)').first().waitFor();
}

/** Every transform the packs of an answer list, as `get_transforms` would answer them. */
export function listedIn(reply: Answer): unknown[] {
  if (!('ok' in reply) || !Array.isArray(reply.ok)) return [];
  return (reply.ok as PackWithTransforms[]).flatMap((entry) =>
    (Array.isArray(entry?.transforms) ? entry.transforms : []).filter((t) => t?.is_coming_soon !== true).map(({ is_coming_soon: _, ...t }) => t),
  );
}

/**
 * Answers the `nth` load of the Transforms view (its pack list, then the registered
 * transforms: by default exactly those the packs list) and waits until it is drawn.
 */
export async function showTransforms(ui: PageUnderTest, reply: Answer, nth = 0, registered: Answer = { ok: listedIn(reply) }): Promise<void> {
  await answer(ui, 'get_transforms_by_pack', reply, nth);
  await answer(ui, 'get_transforms', registered, nth);
  await ui.page.locator('.transforms-view .view-header').waitFor();
}

export function transform(id: string, fields: Partial<PackTransformStatus> = {}): PackTransformStatus {
  return {
    id,
    name: id,
    description: '',
    input_types: ['text/plain'],
    output_type: 'text/plain',
    source: 'builtin',
    enabled: true,
    hotkey: null,
    runtime: 'native',
    is_coming_soon: false,
    ...fields,
  };
}

export function packOf(id: string, name: string, transforms: PackTransformStatus[], fields: { description?: string; icon?: string | null } = {}): PackWithTransforms {
  return {
    pack: {
      id,
      name,
      description: fields.description ?? '',
      features: [],
      transform_count: transforms.length,
      coming_soon: false,
      icon: fields.icon ?? null,
      color: null,
    },
    transforms,
  };
}
