import { AboutSection, useVersion } from './settings/About';
import { AdvancedSection, useAdvanced } from './settings/Advanced';
import { AiSection, useAiProviders } from './settings/AiProviders';
import { BehaviorSection, useGlobalSettings } from './settings/Behavior';
import { CustomApiSection, useCustomApi } from './settings/CustomApi';
import { StartupSection, useLaunchAtLogin } from './settings/Startup';

/**
 * The global switches, start at login, the custom API transform, AI providers, About and
 * Advanced. Everything is read when the view is shown, the loads at once in the order of the
 * hooks below; only the settings load holds the view back, the other loads report failures
 * to the developer console and leave their defaults.
 */
export function SettingsView() {
  const general = useGlobalSettings();
  const version = useVersion();
  const ai = useAiProviders();
  const customApi = useCustomApi();
  const startup = useLaunchAtLogin();
  const advanced = useAdvanced(general.setSettings);

  if (general.loading) {
    return (
      <div className="settings-view">
        <div className="loading">Loading settings...</div>
      </div>
    );
  }
  if (general.loadError !== null || general.settings === null) {
    return (
      <div className="settings-view">
        <div className="error">{general.loadError ?? 'Failed to load settings'}</div>
      </div>
    );
  }

  return (
    <div className="settings-view">
      <div className="view-header">
        <h2>Settings</h2>
        <p className="subtitle">Configure global Varnel behavior</p>
      </div>
      <div className="settings-sections">
        <BehaviorSection settings={general.settings} toggle={general.toggle} />
        <StartupSection {...startup} />
        <CustomApiSection {...customApi} />
        <AiSection {...ai} />
        <AboutSection version={version} />
        <AdvancedSection {...advanced} />
      </div>
    </div>
  );
}
