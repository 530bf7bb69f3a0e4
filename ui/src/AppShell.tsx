import { useEffect, useState, type ReactElement } from 'react';
import { BoltOutline, GearOutline, LogoMark, PackageOutline } from './icons';
import { PacksView } from './views/PacksView';
import { SettingsView } from './views/SettingsView';
import { TransformsView } from './views/TransformsView';

export type ViewName = 'transforms' | 'packs' | 'settings';

/** Any script in the page may raise this on the window to bring up the Packs view. */
export const NAVIGATE_TO_PACKS = 'navigate-to-packs';

const NAV_ITEMS: ReadonlyArray<{ view: ViewName; label: string; icon: () => ReactElement }> = [
  { view: 'transforms', label: 'Transforms', icon: BoltOutline },
  { view: 'packs', label: 'Packs', icon: PackageOutline },
  { view: 'settings', label: 'Settings', icon: GearOutline },
];

function CurrentView({ view }: { view: ViewName }) {
  switch (view) {
    case 'transforms':
      return <TransformsView />;
    case 'packs':
      return <PacksView />;
    case 'settings':
      return <SettingsView />;
  }
}

/**
 * The sidebar and the one current view. Only the current view exists: switching views
 * discards the old one with all its state, and the new one loads afresh. Choosing the
 * view already shown changes nothing (React keeps the same element).
 */
export function AppShell() {
  const [view, setView] = useState<ViewName>('transforms');

  useEffect(() => {
    const showPacks = () => setView('packs');
    window.addEventListener(NAVIGATE_TO_PACKS, showPacks);
    return () => window.removeEventListener(NAVIGATE_TO_PACKS, showPacks);
  }, []);

  return (
    <div className="app">
      <nav className="sidebar">
        <div className="logo">
          <LogoMark size={28} />
          <h1>Varnel</h1>
        </div>
        <ul className="nav-list">
          {NAV_ITEMS.map(({ view: target, label, icon: Icon }) => (
            <li key={target}>
              <button
                type="button"
                className={view === target ? 'active' : undefined}
                aria-current={view === target ? 'page' : undefined}
                onClick={() => setView(target)}
              >
                <span className="icon">
                  <Icon />
                </span>
                {label}
              </button>
            </li>
          ))}
        </ul>
        <div className="sidebar-footer">
          <span className="version">v0.1.0</span>
        </div>
      </nav>
      <main className="content">
        <CurrentView key={view} view={view} />
      </main>
    </div>
  );
}
