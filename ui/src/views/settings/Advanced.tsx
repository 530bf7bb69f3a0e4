import { useState } from 'react';
import { folderLabel, folderUrl } from '../../folders';
import * as ipc from '../../ipc';
import { failureText } from '../../text';
import type { GlobalSettings } from '../../types';
import { useCommand, useLoad } from '../../useCommand';
import { SettingRow } from './controls';

type Folder = 'config' | 'plugins';
type Folders = Record<Folder | 'home', string | null>;

// What "Reset" puts back: the program's defaults of every switch of the settings record.
const DEFAULT_SWITCHES: ReadonlyArray<[keyof GlobalSettings, boolean]> = [
  ['auto_paste', false],
  ['show_notifications', true],
  ['start_on_login', false],
  ['show_in_dock', false],
  ['play_sound', false],
];

function useFolder(directory: keyof Folders, setFolders: (change: (current: Folders) => Folders) => void) {
  useLoad(() => ipc.resolveDirectory(directory), {
    answer(answer) {
      if (answer !== '') setFolders((current) => ({ ...current, [directory]: answer }));
    },
    failure: (err) => console.error(`Failed to find the ${directory} folder:`, err),
  });
}

/** The program's folders and the reset of the switches, which hands each new record to `setSettings`. */
export function useAdvanced(setSettings: (settings: GlobalSettings) => void) {
  const [folders, setFolders] = useState<Folders>({ config: null, plugins: null, home: null });
  const [advancedError, setAdvancedError] = useState<string | null>(null);
  const [resetStage, setResetStage] = useState<'idle' | 'confirm' | 'running'>('idle');
  const whileShown = useCommand();
  useFolder('config', setFolders);
  useFolder('plugins', setFolders);
  useFolder('home', setFolders);

  const openFolder = async (folder: Folder) => {
    const path = folders[folder];
    if (path === null) return;
    setAdvancedError(null);
    try {
      await whileShown(ipc.openInDesktop(folderUrl(path)));
    } catch (err) {
      setAdvancedError(failureText('Failed to open folder: ', err));
    }
  };

  /** Puts every switch back to its default, one setting at a time; stops at the first failure. */
  const resetSwitches = async () => {
    setResetStage('running');
    setAdvancedError(null);
    try {
      for (const [key, value] of DEFAULT_SWITCHES) setSettings(await whileShown(ipc.setSetting(key, value)));
    } catch (err) {
      setAdvancedError(failureText('Failed to reset settings: ', err));
    }
    setResetStage('idle');
  };

  const folderLine = (folder: Folder) => (folders[folder] === null ? '' : folderLabel(folders[folder] as string, folders.home));

  return { folders, folderLine, advancedError, resetStage, setResetStage, openFolder, resetSwitches };
}

export function AdvancedSection({ folders, folderLine, advancedError, resetStage, setResetStage, openFolder, resetSwitches }: ReturnType<typeof useAdvanced>) {
  return (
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
  );
}
