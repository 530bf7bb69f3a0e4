import { useState } from 'react';
import * as ipc from '../../ipc';
import { useCommand, useLoad } from '../../useCommand';
import { SettingRow, Toggle } from './controls';

export function useLaunchAtLogin() {
  const [launchAtLogin, setLaunchAtLogin] = useState(false);
  const whileShown = useCommand();
  useLoad(ipc.isAutostartEnabled, {
    answer: (answer) => setLaunchAtLogin(answer === true),
    failure: (err) => console.error('Failed to get autostart status:', err),
  });

  const toggle = async () => {
    const enable = !launchAtLogin;
    try {
      await whileShown(enable ? ipc.enableAutostart() : ipc.disableAutostart());
      // The state the plugin now has, also when a second click raced the first.
      setLaunchAtLogin(enable);
    } catch (err) {
      console.error('Failed to toggle autostart:', err);
    }
  };

  return { launchAtLogin, toggle };
}

export function StartupSection({ launchAtLogin, toggle }: ReturnType<typeof useLaunchAtLogin>) {
  return (
    <section className="settings-section">
      <h3>Startup</h3>
      <SettingRow label="Launch at login" description="Automatically start Varnel when you log in" htmlFor="setting-launch-at-login">
        <Toggle id="setting-launch-at-login" checked={launchAtLogin} onChange={toggle} />
      </SettingRow>
    </section>
  );
}
