// Generated from src/contract/commands.json by varnel-contract: do not edit.
// The program's records as the page receives them: decoded JSON, snake_case keys.

export interface PackInfo {
  id: string;
  name: string;
  description: string;
  features: string[];
  transform_count: number;
  coming_soon: boolean;
  icon: string | null;
  color?: string | null;
}

export interface PluginSource {
  plugin: string;
}

export interface TransformEntry {
  id: string;
  name: string;
  description: string;
  input_types: string[];
  output_type: string;
  source: TransformSourceJson;
  enabled: boolean;
  hotkey: string | null;
  runtime: string;
}

export interface PackTransformStatus extends TransformEntry {
  is_coming_soon: boolean;
}

export interface PackWithTransforms {
  pack: PackInfo;
  transforms: PackTransformStatus[];
}

export interface UnknownContentType {
  Unknown: string;
}

export interface ClipboardContent {
  content_type: ContentTypeJson;
  text: string | null;
  html: string | null;
  image?: number[];
}

export interface TransformResult {
  success: boolean;
  content: ClipboardContent | null;
  error: string | null;
  warnings: string[];
}

export interface HotkeyValidation {
  valid: boolean;
  normalized: string;
  display: string;
  error: string | null;
}

export interface HotkeyUpdateResult {
  success: boolean;
  conflict_transform_id: string | null;
  conflict_transform_name: string | null;
  registration_error: string | null;
  warning: string | null;
  suggestion: string | null;
}

export interface GlobalSettings {
  auto_paste: boolean;
  show_notifications: boolean;
  start_on_login: boolean;
  show_in_dock: boolean;
  play_sound: boolean;
}

export interface AiProviderConfig {
  name: string;
  api_key_set: boolean;
  model: string | null;
}

export interface AiConfig {
  default_provider: string | null;
  enabled: boolean;
  providers: Record<string, AiProviderConfig>;
}

export interface CustomApiConfig {
  url: string;
  method: string;
  api_key_header: string;
  api_key: string;
  template: string;
  response_path: string | null;
  headers: Record<string, string>;
}

export interface PluginSummary {
  id: string;
  name: string;
  description: string;
  version: string;
  author: string | null;
  enabled: boolean;
  transform_count: number;
  transform_ids: string[];
}

export interface PluginDetails {
  id: string;
  name: string;
  description: string;
  version: string;
  author: string | null;
  homepage: string | null;
  license: string | null;
  enabled: boolean;
  transforms: TransformEntry[];
}

export type TransformSourceJson = 'builtin' | 'user' | PluginSource;

export type ContentTypeJson = 'PlainText' | 'Html' | 'Rtf' | 'Csv' | 'Image' | UnknownContentType;
