import { useState } from 'react';
import * as ipc from '../../ipc';
import { useLoad } from '../../useCommand';

const FALLBACK_VERSION = '0.1.0';

export function useVersion(): string {
  const [version, setVersion] = useState('');
  useLoad(ipc.getVersion, {
    answer: setVersion,
    failure: (err) => console.error('Failed to get version:', err),
  });
  return version;
}

export function AboutSection({ version }: { version: string }) {
  return (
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
  );
}
