import { useEffect, useRef, useState, type ReactNode } from 'react';
import {
  DEFAULT_BODY,
  INITIAL_FORM,
  METHODS,
  configFromForm,
  fillForm,
  isGet,
  queryPreview,
  testRequestFromForm,
  testSuccessMessage,
  type CustomApiForm,
} from '../customApi';
import { PlayIcon, ResultIcon } from '../icons';
import * as ipc from '../ipc';
import { folderLabel, folderUrl } from '../folders';
import { failureText } from '../text';
import type { AiConfig, CustomApiConfig, GlobalSettings } from '../types';

type BehaviorKey = 'auto_paste' | 'show_notifications';
type Provider = 'openai' | 'anthropic';

const PROVIDERS: ReadonlyArray<{ id: Provider; title: string; placeholder: string }> = [
  { id: 'openai', title: 'OpenAI', placeholder: 'sk-...' },
  { id: 'anthropic', title: 'Anthropic', placeholder: 'sk-ant-...' },
];

const FALLBACK_VERSION = '0.1.0';

type Folder = 'config' | 'plugins';

// What "Reset" puts back: the program's defaults of every switch of the settings record.
const DEFAULT_SWITCHES: ReadonlyArray<[keyof GlobalSettings, boolean]> = [
  ['auto_paste', false],
  ['show_notifications', true],
  ['start_on_login', false],
  ['show_in_dock', false],
  ['play_sound', false],
];

const isRecord = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === 'object' && !Array.isArray(value);

/**
 * The global switches, start at login, the custom API transform, AI providers, About and
 * Advanced. Everything is read when the view is shown; only the settings load holds the view
 * back, the other loads report failures to the developer console and leave their defaults.
 */
export function SettingsView() {
  const [settings, setSettings] = useState<GlobalSettings | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [version, setVersion] = useState('');
  const [aiConfig, setAiConfig] = useState<AiConfig | null>(null);
  const [keyInputs, setKeyInputs] = useState<Record<Provider, string>>({ openai: '', anthropic: '' });
  // The key call running for each provider: a save or a removal.
  const [keyCalls, setKeyCalls] = useState<ReadonlyMap<Provider, 'save' | 'remove'>>(() => new Map());
  const [lastConfig, setLastConfig] = useState<CustomApiConfig | null>(null);
  const [form, setForm] = useState<CustomApiForm>(INITIAL_FORM);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<{ success: boolean; message: string } | null>(null);
  const [launchAtLogin, setLaunchAtLogin] = useState(false);
  const [folders, setFolders] = useState<Record<Folder | 'home', string | null>>({ config: null, plugins: null, home: null });
  const [advancedError, setAdvancedError] = useState<string | null>(null);
  const [resetStage, setResetStage] = useState<'idle' | 'confirm' | 'running'>('idle');

  // Answers that arrive after the view was left are dropped.
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    // Five loads at once, in this order; none waits for another.
    setLoading(true);
    ipc
      .getSettings()
      .then(
        (answer) => {
          if (!alive.current) return;
          setSettings(isRecord(answer) ? answer : null);
          setLoadError(null);
        },
        (err: unknown) => {
          if (alive.current) setLoadError(failureText('Failed to load settings: ', err));
        },
      )
      .finally(() => {
        if (alive.current) setLoading(false);
      });
    ipc.getVersion().then(
      (answer) => {
        if (alive.current && typeof answer === 'string') setVersion(answer);
      },
      (err: unknown) => console.error('Failed to get version:', err),
    );
    ipc.getAiConfig().then(
      (answer) => {
        if (alive.current && isRecord(answer)) setAiConfig(answer);
      },
      (err: unknown) => console.error('Failed to load AI config:', err),
    );
    ipc.getCustomApiConfig().then(
      (answer) => {
        if (!alive.current || !isRecord(answer)) return;
        setLastConfig(answer);
        setForm((current) => fillForm(answer, current));
      },
      (err: unknown) => console.error('Failed to load Custom API config:', err),
    );
    ipc.isAutostartEnabled().then(
      (answer) => {
        if (alive.current) setLaunchAtLogin(answer === true);
      },
      (err: unknown) => console.error('Failed to get autostart status:', err),
    );
    for (const directory of ['config', 'plugins', 'home'] as const) {
      ipc.resolveDirectory(directory).then(
        (answer) => {
          if (alive.current && typeof answer === 'string' && answer !== '') setFolders((current) => ({ ...current, [directory]: answer }));
        },
        (err: unknown) => console.error(`Failed to find the ${directory} folder:`, err),
      );
    }
    return () => {
      alive.current = false;
    };
  }, []);

  const toggleSetting = async (key: BehaviorKey) => {
    if (settings === null) return;
    try {
      const answer = await ipc.setSetting(key, !settings[key]);
      if (alive.current && isRecord(answer)) setSettings(answer);
    } catch (err) {
      console.error(`Failed to update ${key}:`, err);
    }
  };

  const toggleLaunchAtLogin = async () => {
    const enable = !launchAtLogin;
    try {
      await (enable ? ipc.enableAutostart() : ipc.disableAutostart());
      // The state the plugin now has, also when a second click raced the first.
      if (alive.current) setLaunchAtLogin(enable);
    } catch (err) {
      console.error('Failed to toggle autostart:', err);
    }
  };

  const openFolder = async (folder: Folder) => {
    const path = folders[folder];
    if (path === null) return;
    setAdvancedError(null);
    try {
      await ipc.openInDesktop(folderUrl(path));
    } catch (err) {
      if (alive.current) setAdvancedError(failureText('Failed to open folder: ', err));
    }
  };

  /** Puts every switch back to its default, one setting at a time; stops at the first failure. */
  const resetSwitches = async () => {
    setResetStage('running');
    setAdvancedError(null);
    try {
      for (const [key, value] of DEFAULT_SWITCHES) {
        const answer = await ipc.setSetting(key, value);
        if (!alive.current) return;
        if (isRecord(answer)) setSettings(answer);
      }
    } catch (err) {
      if (alive.current) setAdvancedError(failureText('Failed to reset settings: ', err));
    } finally {
      if (alive.current) setResetStage('idle');
    }
  };

  const folderLine = (folder: Folder) => (folders[folder] === null ? '' : folderLabel(folders[folder] as string, folders.home));

  const updateForm = (patch: Partial<CustomApiForm>) => setForm((current) => ({ ...current, ...patch }));

  const saveConfig = async () => {
    setSaving(true);
    setResult(null);
    const config = configFromForm(form, lastConfig);
    try {
      await ipc.setCustomApiConfig(config);
      if (!alive.current) return;
      setLastConfig(config);
      setResult({ success: true, message: 'Configuration saved!' });
    } catch (err) {
      console.error('Failed to save Custom API config:', err);
      if (alive.current) setResult({ success: false, message: failureText('Failed to save: ', err) });
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  const testConnection = async () => {
    setTesting(true);
    setResult(null);
    const path = form.responsePath;
    try {
      const answer = await ipc.testCustomApi(testRequestFromForm(form));
      if (alive.current) setResult({ success: true, message: testSuccessMessage(answer, path) });
    } catch (err) {
      console.error('Custom API test failed:', err);
      if (alive.current) setResult({ success: false, message: failureText('Test failed: ', err) });
    } finally {
      if (alive.current) setTesting(false);
    }
  };

  const changeAiConfig = async (next: AiConfig, failure: string) => {
    try {
      await ipc.setAiConfig(next);
      if (alive.current) setAiConfig(next);
    } catch (err) {
      console.error(failure, err);
    }
  };

  const toggleAi = () => {
    if (aiConfig !== null) void changeAiConfig({ ...aiConfig, enabled: !aiConfig.enabled }, 'Failed to toggle AI:');
  };

  const chooseProvider = (value: string) => {
    if (aiConfig !== null) {
      void changeAiConfig({ ...aiConfig, default_provider: value === '' ? null : value }, 'Failed to change provider:');
    }
  };

  /** Saves or removes a provider's key, then reloads the AI configuration for its status line. */
  const changeKey = async (provider: Provider, kind: 'save' | 'remove') => {
    const apiKey = keyInputs[provider];
    if (kind === 'save' && apiKey.trim() === '') return;
    setKeyCalls((current) => new Map(current).set(provider, kind));
    try {
      if (kind === 'save') await ipc.setAiApiKey(provider, apiKey);
      else await ipc.clearAiApiKey(provider);
      if (!alive.current) return;
      if (kind === 'save') setKeyInputs((current) => ({ ...current, [provider]: '' }));
      try {
        const answer = await ipc.getAiConfig();
        if (alive.current && isRecord(answer)) setAiConfig(answer);
      } catch (err) {
        console.error('Failed to load AI config:', err);
      }
    } catch (err) {
      console.error(`Failed to ${kind} ${provider} API key:`, err);
    } finally {
      if (alive.current) {
        setKeyCalls((current) => {
          const next = new Map(current);
          next.delete(provider);
          return next;
        });
      }
    }
  };

  if (loading) {
    return (
      <div className="settings-view">
        <div className="loading">Loading settings...</div>
      </div>
    );
  }
  if (loadError !== null || settings === null) {
    return (
      <div className="settings-view">
        <div className="error">{loadError ?? 'Failed to load settings'}</div>
      </div>
    );
  }

  const aiEnabled = aiConfig?.enabled === true;
  const provider = aiConfig?.default_provider;
  const providerChoice = provider === 'openai' || provider === 'anthropic' ? provider : '';
  const get = isGet(form.method);

  return (
    <div className="settings-view">
      <div className="view-header">
        <h2>Settings</h2>
        <p className="subtitle">Configure global Varnel behavior</p>
      </div>
      <div className="settings-sections">
        <section className="settings-section">
          <h3>Behavior</h3>
          <SettingRow
            label="Auto-paste after transform"
            description="Automatically paste the transformed content after updating the clipboard"
            htmlFor="setting-auto-paste"
          >
            <Toggle id="setting-auto-paste" checked={settings.auto_paste === true} onChange={() => toggleSetting('auto_paste')} />
          </SettingRow>
          <SettingRow
            label="Show notifications"
            description="Display notifications when transforms complete or fail"
            htmlFor="setting-show-notifications"
          >
            <Toggle
              id="setting-show-notifications"
              checked={settings.show_notifications === true}
              onChange={() => toggleSetting('show_notifications')}
            />
          </SettingRow>
        </section>

        <section className="settings-section">
          <h3>Startup</h3>
          <SettingRow label="Launch at login" description="Automatically start Varnel when you log in" htmlFor="setting-launch-at-login">
            <Toggle id="setting-launch-at-login" checked={launchAtLogin} onChange={toggleLaunchAtLogin} />
          </SettingRow>
        </section>

        <section className="settings-section custom-api-section">
          <h3>Custom API Transform</h3>
          <p className="section-description">Connect to any REST API to transform your clipboard content</p>
          <div className="custom-api-container">
            <div className="api-form-grid">
              <div className="form-group endpoint-group">
                <label className="form-label" htmlFor="custom-api-url">
                  Endpoint URL
                </label>
                <input
                  id="custom-api-url"
                  type="text"
                  className="form-input"
                  placeholder="https://api.example.com/v1/transform"
                  spellCheck={false}
                  autoComplete="off"
                  value={form.url}
                  onChange={(event) => updateForm({ url: event.target.value })}
                />
              </div>
              <div className="form-group method-group">
                <span className="form-label" id="custom-api-method">
                  Method
                </span>
                <div className="method-selector" role="group" aria-labelledby="custom-api-method">
                  {METHODS.map((method) => (
                    <button
                      key={method}
                      type="button"
                      className={form.method === method ? 'method-btn active' : 'method-btn'}
                      aria-pressed={form.method === method}
                      onClick={() => updateForm({ method })}
                    >
                      {method}
                    </button>
                  ))}
                </div>
              </div>
              {get ? (
                <div className="form-group">
                  <label className="form-label" htmlFor="custom-api-query">
                    Query Parameter
                  </label>
                  <div className="input-with-preview">
                    <input
                      id="custom-api-query"
                      type="text"
                      className="form-input"
                      placeholder="text"
                      spellCheck={false}
                      autoComplete="off"
                      value={form.queryParam}
                      onChange={(event) => updateForm({ queryParam: event.target.value })}
                    />
                    <span className="input-preview">{queryPreview(form.queryParam)}</span>
                  </div>
                </div>
              ) : (
                <div className="form-group body-group">
                  <label className="form-label" htmlFor="custom-api-body">
                    Request Body
                  </label>
                  <textarea
                    id="custom-api-body"
                    className="form-input code-textarea"
                    rows={3}
                    placeholder={DEFAULT_BODY}
                    spellCheck={false}
                    value={form.body}
                    onChange={(event) => updateForm({ body: event.target.value })}
                  />
                  <span className="form-hint">
                    Use <code>{'{{content}}'}</code> as placeholder
                  </span>
                </div>
              )}
              <div className="form-divider">Authentication</div>
              <div className="form-row">
                <div className="form-group">
                  <label className="form-label" htmlFor="custom-api-header-name">
                    Header Name
                  </label>
                  <input
                    id="custom-api-header-name"
                    type="text"
                    className="form-input"
                    placeholder="Authorization"
                    spellCheck={false}
                    autoComplete="off"
                    value={form.headerName}
                    onChange={(event) => updateForm({ headerName: event.target.value })}
                  />
                </div>
                <div className="form-group flex-grow">
                  <label className="form-label" htmlFor="custom-api-header-value">
                    Header Value
                  </label>
                  <input
                    id="custom-api-header-value"
                    type="password"
                    className="form-input"
                    placeholder="Bearer sk-..."
                    autoComplete="off"
                    value={form.headerValue}
                    onChange={(event) => updateForm({ headerValue: event.target.value })}
                  />
                </div>
              </div>
              <div className="form-group">
                <label className="form-label" htmlFor="custom-api-response-path">
                  Response Path <span className="label-optional">optional</span>
                </label>
                <input
                  id="custom-api-response-path"
                  type="text"
                  className="form-input"
                  placeholder="data.result"
                  spellCheck={false}
                  autoComplete="off"
                  value={form.responsePath}
                  onChange={(event) => updateForm({ responsePath: event.target.value })}
                />
                <span className="form-hint">Extract from JSON response (e.g., choices.0.text)</span>
              </div>
            </div>
            {result !== null && (
              <div className={result.success ? 'api-test-result success' : 'api-test-result error'} role="status">
                <ResultIcon success={result.success} />
                <span>{result.message}</span>
              </div>
            )}
            <div className="api-form-actions">
              <button type="button" className="btn-test" disabled={testing || form.url === ''} onClick={testConnection}>
                {testing ? <span className="spinner" /> : <PlayIcon />}
                {testing ? 'Testing...' : 'Test Connection'}
              </button>
              <button type="button" className="btn-save" disabled={saving} onClick={saveConfig}>
                {saving ? 'Saving...' : 'Save Configuration'}
              </button>
            </div>
          </div>
        </section>

        <section className="settings-section">
          <h3>AI Providers</h3>
          <SettingRow
            label="Enable AI transforms"
            description="Allow AI-powered clipboard transformations (requires API key)"
            htmlFor="setting-ai-enabled"
          >
            <Toggle id="setting-ai-enabled" checked={aiEnabled} onChange={toggleAi} />
          </SettingRow>
          {aiEnabled && (
            <>
              <SettingRow label="Default Provider" description="Choose your preferred AI provider" htmlFor="setting-default-provider">
                <select
                  id="setting-default-provider"
                  className="select-input"
                  value={providerChoice}
                  onChange={(event) => chooseProvider(event.target.value)}
                >
                  <option value="">Select provider...</option>
                  <option value="openai">OpenAI</option>
                  <option value="anthropic">Anthropic</option>
                </select>
              </SettingRow>
              {PROVIDERS.map(({ id, title, placeholder }) => {
                const configured = aiConfig?.providers?.[id]?.api_key_set === true;
                const running = keyCalls.get(id);
                const inputId = `setting-${id}-key`;
                return (
                  <div className="setting-item" key={id}>
                    <div className="setting-info">
                      <label htmlFor={inputId}>{`${title} API Key`}</label>
                      <p className={`setting-description api-key-status ${configured ? 'configured' : 'not-configured'}`}>
                        {configured ? 'API key configured' : `Enter your ${title} API key`}
                      </p>
                    </div>
                    <div className="api-key-input">
                      <input
                        id={inputId}
                        type="password"
                        placeholder={placeholder}
                        autoComplete="off"
                        value={keyInputs[id]}
                        onChange={(event) => setKeyInputs((current) => ({ ...current, [id]: event.target.value }))}
                      />
                      <button
                        type="button"
                        className="btn-small"
                        disabled={keyInputs[id] === '' || running !== undefined}
                        onClick={() => changeKey(id, 'save')}
                      >
                        {running === 'save' ? 'Saving...' : 'Save'}
                      </button>
                      {configured && (
                        <button
                          type="button"
                          className="btn-small btn-danger"
                          disabled={running !== undefined}
                          onClick={() => changeKey(id, 'remove')}
                        >
                          {running === 'remove' ? 'Removing...' : 'Remove'}
                        </button>
                      )}
                    </div>
                  </div>
                );
              })}
            </>
          )}
        </section>

        <section className="settings-section about-section">
          <h3>About</h3>
          <div className="about-content">
            <div className="app-info">
              <h4>Varnel</h4>
              <p className="version-info">{`Version ${version || FALLBACK_VERSION}`}</p>
            </div>
            <p className="about-description">
              A clipboard transformation tool for power users. Transform your clipboard content with customizable hotkeys.
            </p>
            {/* Plain text: there is no public repository, tracker or installed documentation to open. */}
            <div className="about-links">
              {['View on GitHub', 'Report an Issue', 'Documentation'].map((label) => (
                <span key={label} className="link">
                  {label}
                </span>
              ))}
            </div>
          </div>
        </section>

        <section className="settings-section">
          <h3>Advanced</h3>
          <SettingRow label="Configuration directory" description={folderLine('config')} descriptionClass="config-path">
            <button type="button" className="btn-small" disabled={folders.config === null} onClick={() => openFolder('config')}>
              Open
            </button>
          </SettingRow>
          <SettingRow label="Plugins directory" description={folderLine('plugins')} descriptionClass="config-path">
            <button type="button" className="btn-small" disabled={folders.plugins === null} onClick={() => openFolder('plugins')}>
              Open
            </button>
          </SettingRow>
          <SettingRow
            label="Reset all settings"
            description={
              resetStage === 'idle' ? 'Reset all settings to their default values' : 'Put every switch back to its default? Hotkeys, keys and plugins stay.'
            }
            className="danger-zone"
          >
            {resetStage === 'idle' ? (
              <button type="button" className="btn-small btn-danger" onClick={() => setResetStage('confirm')}>
                Reset
              </button>
            ) : (
              <div className="reset-confirm">
                <button type="button" className="btn-small" disabled={resetStage === 'running'} onClick={() => setResetStage('idle')}>
                  Cancel
                </button>
                <button type="button" className="btn-small btn-danger" disabled={resetStage === 'running'} onClick={resetSwitches}>
                  {resetStage === 'running' ? 'Resetting...' : 'Reset Settings'}
                </button>
              </div>
            )}
          </SettingRow>
          {advancedError !== null && (
            <p className="advanced-error" role="alert">
              {advancedError}
            </p>
          )}
        </section>
      </div>
    </div>
  );
}

interface SettingRowProps {
  label: string;
  description: string;
  /** The id of the row's control, when it is a form field. */
  htmlFor?: string;
  descriptionClass?: string;
  className?: string;
  children: ReactNode;
}

function SettingRow({ label, description, htmlFor, descriptionClass, className, children }: SettingRowProps) {
  return (
    <div className={className ? `setting-item ${className}` : 'setting-item'}>
      <div className="setting-info">
        {htmlFor ? <label htmlFor={htmlFor}>{label}</label> : <span>{label}</span>}
        <p className={descriptionClass ? `setting-description ${descriptionClass}` : 'setting-description'}>{description}</p>
      </div>
      {children}
    </div>
  );
}

function Toggle({ id, checked, onChange }: { id: string; checked: boolean; onChange: () => void }) {
  return (
    <label className="toggle">
      <input id={id} type="checkbox" checked={checked} onChange={onChange} />
      <span className="toggle-slider" />
    </label>
  );
}
