import { useState } from 'react';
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
} from '../../customApi';
import { PlayIcon, ResultIcon } from '../../icons';
import * as ipc from '../../ipc';
import { failureText } from '../../text';
import type { CustomApiConfig } from '../../types';
import { useCommand, useLoad } from '../../useCommand';

export function useCustomApi() {
  const [lastConfig, setLastConfig] = useState<CustomApiConfig | null>(null);
  const [form, setForm] = useState<CustomApiForm>(INITIAL_FORM);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<{ success: boolean; message: string } | null>(null);
  const whileShown = useCommand();
  useLoad(ipc.getCustomApiConfig, {
    answer(answer) {
      setLastConfig(answer);
      setForm((current) => fillForm(answer, current));
    },
    failure: (err) => console.error('Failed to load Custom API config:', err),
  });

  const updateForm = (patch: Partial<CustomApiForm>) => setForm((current) => ({ ...current, ...patch }));

  const saveConfig = async () => {
    setSaving(true);
    setResult(null);
    const config = configFromForm(form, lastConfig);
    try {
      await whileShown(ipc.setCustomApiConfig(config));
      setLastConfig(config);
      setResult({ success: true, message: 'Configuration saved!' });
    } catch (err) {
      console.error('Failed to save Custom API config:', err);
      setResult({ success: false, message: failureText('Failed to save: ', err) });
    }
    setSaving(false);
  };

  const testConnection = async () => {
    setTesting(true);
    setResult(null);
    const path = form.responsePath;
    try {
      const answer = await whileShown(ipc.testCustomApi(testRequestFromForm(form)));
      setResult({ success: true, message: testSuccessMessage(answer, path) });
    } catch (err) {
      console.error('Custom API test failed:', err);
      setResult({ success: false, message: failureText('Test failed: ', err) });
    }
    setTesting(false);
  };

  return { form, updateForm, saving, testing, result, saveConfig, testConnection };
}

interface TextInputProps {
  id: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  /** Shown as dots, and left to the browser's spell checking. */
  secret?: boolean;
}

function TextInput({ id, placeholder, value, onChange, secret }: TextInputProps) {
  return (
    <input
      id={id}
      type={secret ? 'password' : 'text'}
      className="form-input"
      placeholder={placeholder}
      spellCheck={secret ? undefined : false}
      autoComplete="off"
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

export function CustomApiSection({ form, updateForm, saving, testing, result, saveConfig, testConnection }: ReturnType<typeof useCustomApi>) {
  const get = isGet(form.method);
  return (
    <section className="settings-section custom-api-section">
      <h3>Custom API Transform</h3>
      <p className="section-description">Connect to any REST API to transform your clipboard content</p>
      <div className="custom-api-container">
        <div className="api-form-grid">
          <div className="form-group endpoint-group">
            <label className="form-label" htmlFor="custom-api-url">
              Endpoint URL
            </label>
            <TextInput id="custom-api-url" placeholder="https://api.example.com/v1/transform" value={form.url} onChange={(url) => updateForm({ url })} />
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
                <TextInput id="custom-api-query" placeholder="text" value={form.queryParam} onChange={(queryParam) => updateForm({ queryParam })} />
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
              <TextInput id="custom-api-header-name" placeholder="Authorization" value={form.headerName} onChange={(headerName) => updateForm({ headerName })} />
            </div>
            <div className="form-group flex-grow">
              <label className="form-label" htmlFor="custom-api-header-value">
                Header Value
              </label>
              <TextInput id="custom-api-header-value" placeholder="Bearer sk-..." value={form.headerValue} onChange={(headerValue) => updateForm({ headerValue })} secret />
            </div>
          </div>
          <div className="form-group">
            <label className="form-label" htmlFor="custom-api-response-path">
              Response Path <span className="label-optional">optional</span>
            </label>
            <TextInput id="custom-api-response-path" placeholder="data.result" value={form.responsePath} onChange={(responsePath) => updateForm({ responsePath })} />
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
  );
}
