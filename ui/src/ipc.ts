// Every call the page makes to the program goes through one wrapper here. The host injects
// `window.varnel.invoke(name, args)`: it resolves with the decoded JSON answer and rejects
// with the plain error text, which the views show after their own lead text.
import { misfit } from './answers';
import { answerShapes, type Commands } from './contract';
import type { AiConfig, CustomApiConfig, GlobalSettings, HotkeyUpdateResult, HotkeyValidation, PackInfo, PackWithTransforms, TransformEntry } from './types';

type Command = keyof Commands;

interface Bridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  hotkeyRecording?(active: boolean): void;
}

/** The fields of a trial request of the custom API; empty texts are sent as null. */
export interface CustomApiTestRequest {
  url: string;
  method: string;
  authHeader?: string | null;
  authValue?: string | null;
  queryParam?: string | null;
  bodyTemplate?: string | null;
}

/**
 * Read at call time: the bridge is injected by the host, never captured at load. An answer
 * that does not fit the command's contract is refused here, with a text that names the
 * command and the place, so no view works on a record it cannot read.
 */
async function invoke<K extends Command>(command: K, args: Commands[K]['args']): Promise<Commands[K]['answer']> {
  const bridge = (globalThis as { varnel?: Bridge }).varnel;
  if (!bridge || typeof bridge.invoke !== 'function') {
    throw 'the settings window has no connection to Varnel';
  }
  const answer = await bridge.invoke(command, args);
  const problem = misfit(answerShapes[command], answer);
  if (problem !== null) throw `unexpected answer from ${command}: ${problem}`;
  return answer as Commands[K]['answer'];
}

/**
 * Tells the host whether the hotkey dialog is recording, so it lets go of its global hotkeys
 * and the keys reach the page. The host drops a `true` that is not renewed within 3 s, so a
 * page that stops answering cannot keep them suspended. A bridge without the call (an older
 * host) is left alone; nothing thrown there may reach the dialog.
 */
export function hotkeyRecording(active: boolean): void {
  const bridge = (globalThis as { varnel?: Bridge }).varnel;
  if (typeof bridge?.hotkeyRecording !== 'function') return;
  try {
    bridge.hotkeyRecording(active);
  } catch {
    // Fire and forget: the host resumes the hotkeys on its own when renewals stop.
  }
}

function emptyToNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value;
}

export async function getTransformsByPack(): Promise<PackWithTransforms[]> {
  return invoke('get_transforms_by_pack', {});
}

/** Every registered transform, also those that no pack lists. */
export async function getTransforms(): Promise<TransformEntry[]> {
  return invoke('get_transforms', {});
}

export async function setTransformEnabled(transformId: string, enabled: boolean): Promise<null> {
  return invoke('set_transform_enabled', { transformId, enabled });
}

export async function validateHotkey(hotkey: string): Promise<HotkeyValidation> {
  return invoke('validate_hotkey', { hotkey });
}

/** A null hotkey clears the transform's hotkey. */
export async function setTransformHotkey(transformId: string, hotkey: string | null): Promise<HotkeyUpdateResult> {
  return invoke('set_transform_hotkey', { transformId, hotkey });
}

export async function getPacks(): Promise<PackInfo[]> {
  return invoke('get_packs', {});
}

export async function getSettings(): Promise<GlobalSettings> {
  return invoke('get_settings', {});
}

/** Answers the whole settings record after the change. */
export async function setSetting(key: string, value: boolean): Promise<GlobalSettings> {
  return invoke('set_setting', { key, value });
}

export async function getVersion(): Promise<string> {
  return invoke('get_version', {});
}

export async function getAiConfig(): Promise<AiConfig> {
  return invoke('get_ai_config', {});
}

export async function setAiConfig(config: AiConfig): Promise<null> {
  return invoke('set_ai_config', { config });
}

export async function setAiApiKey(provider: string, apiKey: string): Promise<null> {
  return invoke('set_ai_api_key', { provider, apiKey });
}

/** Takes the provider's key out of the keyring. */
export async function clearAiApiKey(provider: string): Promise<null> {
  return invoke('clear_ai_api_key', { provider });
}

export async function getCustomApiConfig(): Promise<CustomApiConfig> {
  return invoke('get_custom_api_config', {});
}

export async function setCustomApiConfig(config: CustomApiConfig): Promise<null> {
  return invoke('set_custom_api_config', { config });
}

/** Answers the endpoint's parsed JSON, or `{ raw: text }` when it is not JSON. */
export async function testCustomApi(request: CustomApiTestRequest): Promise<unknown> {
  return invoke('test_custom_api', {
    url: request.url,
    method: request.method,
    authHeader: emptyToNull(request.authHeader),
    authValue: emptyToNull(request.authValue),
    queryParam: emptyToNull(request.queryParam),
    bodyTemplate: emptyToNull(request.bodyTemplate),
  });
}

/** An absolute folder of the program: its configuration folder, its plugins folder or home. */
export async function resolveDirectory(directory: 'config' | 'plugins' | 'home'): Promise<string> {
  return invoke('plugin:path|resolve_directory', { directory });
}

/** Opens a `file:` URL of one of the program's folders with the desktop's file manager. */
export async function openInDesktop(url: string): Promise<null> {
  return invoke('plugin:shell|open', { path: url });
}

export async function isAutostartEnabled(): Promise<boolean> {
  return invoke('plugin:autostart|is_enabled', {});
}

export async function enableAutostart(): Promise<null> {
  return invoke('plugin:autostart|enable', {});
}

export async function disableAutostart(): Promise<null> {
  return invoke('plugin:autostart|disable', {});
}
