import { useState } from 'react';
import * as ipc from '../../ipc';
import { failureText } from '../../text';
import type { GlobalSettings } from '../../types';
import { useCommand, useLoad } from '../../useCommand';
import { SettingRow, Toggle } from './controls';

type BehaviorKey = 'auto_paste' | 'show_notifications';

/** The settings record: its load holds the whole view back. */
export function useGlobalSettings() {
  const [settings, setSettings] = useState<GlobalSettings | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const whileShown = useCommand();
  useLoad(ipc.getSettings, {
    answer(answer) {
      setSettings(answer);
      setLoadError(null);
    },
    failure: (err) => setLoadError(failureText('Failed to load settings: ', err)),
    settled: () => setLoading(false),
  });

  const toggle = async (key: BehaviorKey) => {
    if (settings === null) return;
    try {
      setSettings(await whileShown(ipc.setSetting(key, !settings[key])));
    } catch (err) {
      console.error(`Failed to update ${key}:`, err);
    }
  };

  return { settings, setSettings, loading, loadError, toggle };
}

export function BehaviorSection({ settings, toggle }: { settings: GlobalSettings; toggle(key: BehaviorKey): void }) {
  return (
    <section className="settings-section">
      <h3>Behavior</h3>
      <SettingRow
        label="Auto-paste after transform"
        description="Automatically paste the transformed content after updating the clipboard"
        htmlFor="setting-auto-paste"
      >
        <Toggle id="setting-auto-paste" checked={settings.auto_paste === true} onChange={() => toggle('auto_paste')} />
      </SettingRow>
      <SettingRow
        label="Show notifications"
        description="Display notifications when transforms complete or fail"
        htmlFor="setting-show-notifications"
      >
        <Toggle
          id="setting-show-notifications"
          checked={settings.show_notifications === true}
          onChange={() => toggle('show_notifications')}
        />
      </SettingRow>
    </section>
  );
}
