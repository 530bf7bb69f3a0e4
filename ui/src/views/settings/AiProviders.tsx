import { useState } from 'react';
import * as ipc from '../../ipc';
import type { AiConfig } from '../../types';
import { useCommand, useLoad } from '../../useCommand';
import { SettingRow, Toggle } from './controls';

type Provider = 'openai' | 'anthropic';

const PROVIDERS: ReadonlyArray<{ id: Provider; title: string; placeholder: string }> = [
  { id: 'openai', title: 'OpenAI', placeholder: 'sk-...' },
  { id: 'anthropic', title: 'Anthropic', placeholder: 'sk-ant-...' },
];

export function useAiProviders() {
  const [aiConfig, setAiConfig] = useState<AiConfig | null>(null);
  const [keyInputs, setKeyInputs] = useState<Record<Provider, string>>({ openai: '', anthropic: '' });
  // The key call running for each provider: a save or a removal.
  const [keyCalls, setKeyCalls] = useState<ReadonlyMap<Provider, 'save' | 'remove'>>(() => new Map());
  const whileShown = useCommand();
  useLoad(ipc.getAiConfig, {
    answer: setAiConfig,
    failure: (err) => console.error('Failed to load AI config:', err),
  });

  const changeConfig = async (next: AiConfig, failure: string) => {
    try {
      await whileShown(ipc.setAiConfig(next));
      setAiConfig(next);
    } catch (err) {
      console.error(failure, err);
    }
  };

  const toggleAi = () => {
    if (aiConfig !== null) void changeConfig({ ...aiConfig, enabled: !aiConfig.enabled }, 'Failed to toggle AI:');
  };

  const chooseProvider = (value: string) => {
    if (aiConfig !== null) {
      void changeConfig({ ...aiConfig, default_provider: value === '' ? null : value }, 'Failed to change provider:');
    }
  };

  /** Saves or removes a provider's key, then reloads the AI configuration for its status line. */
  const changeKey = async (provider: Provider, kind: 'save' | 'remove') => {
    const apiKey = keyInputs[provider];
    if (kind === 'save' && apiKey.trim() === '') return;
    setKeyCalls((current) => new Map(current).set(provider, kind));
    try {
      await whileShown(kind === 'save' ? ipc.setAiApiKey(provider, apiKey) : ipc.clearAiApiKey(provider));
      if (kind === 'save') setKeyInputs((current) => ({ ...current, [provider]: '' }));
      try {
        setAiConfig(await whileShown(ipc.getAiConfig()));
      } catch (err) {
        console.error('Failed to load AI config:', err);
      }
    } catch (err) {
      console.error(`Failed to ${kind} ${provider} API key:`, err);
    }
    setKeyCalls((current) => {
      const next = new Map(current);
      next.delete(provider);
      return next;
    });
  };

  const typeKey = (provider: Provider, text: string) => setKeyInputs((current) => ({ ...current, [provider]: text }));

  return { aiConfig, keyInputs, keyCalls, toggleAi, chooseProvider, changeKey, typeKey };
}

export function AiSection({ aiConfig, keyInputs, keyCalls, toggleAi, chooseProvider, changeKey, typeKey }: ReturnType<typeof useAiProviders>) {
  const aiEnabled = aiConfig?.enabled === true;
  const provider = aiConfig?.default_provider;
  const providerChoice = provider === 'openai' || provider === 'anthropic' ? provider : '';
  return (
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
                    onChange={(event) => typeKey(id, event.target.value)}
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
  );
}
