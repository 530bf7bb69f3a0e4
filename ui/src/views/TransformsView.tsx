import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { HotkeyKeys } from '../HotkeyKeys';
import { ChevronDown, PackIcon, RuntimeIcon } from '../icons';
import { getTransforms, getTransformsByPack, setTransformEnabled } from '../ipc';
import { failureText } from '../text';
import { filterPacks, packCountText, packListFrom, withOtherTransforms } from '../transformList';
import type { PackTransformStatus, PackWithTransforms } from '../types';
import { useCommand } from '../useCommand';
import { HotkeyDialog } from './HotkeyDialog';

const API_KEY_BANNER = 'AI transforms require an API key. Please configure your AI provider in Settings.';
const BANNER_MS = 5000;

const hasHotkey = (hotkey: unknown): hotkey is string => typeof hotkey === 'string' && hotkey.length > 0;

/**
 * Every transform grouped by pack: search, switch on and off, and open the hotkey dialog.
 * The list is loaded when the view is shown, after a successful switch change and after the
 * dialog closes; every successful load expands all packs again.
 */
export function TransformsView() {
  const [packs, setPacks] = useState<PackWithTransforms[]>([]);
  // Only the first load replaces the view: a reload keeps the list, and its scroll position,
  // until the new list arrives.
  const [loaded, setLoaded] = useState(false);
  const [banner, setBanner] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [dialog, setDialog] = useState<{ transform: PackTransformStatus; opening: number } | null>(null);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());

  const whileShown = useCommand();
  const timers = useRef(new Set<number>());
  const openings = useRef(0);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) window.clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const load = useCallback(async () => {
    try {
      const [byPack, registered] = await whileShown(Promise.all([getTransformsByPack(), getTransforms()]));
      const list = withOtherTransforms(packListFrom(byPack), registered);
      setPacks(list);
      setExpanded(new Set(list.map((entry) => entry.pack.id)));
      setBanner(null);
    } catch (err) {
      // The list stays as it was, with the failure above it.
      setBanner(failureText('Failed to load transforms: ', err));
    }
    setLoaded(true);
  }, [whileShown]);

  useEffect(() => {
    void load();
  }, [load]);

  const showBannerBriefly = (text: string) => {
    setBanner(text);
    // Clears whatever the banner then shows.
    const timer = window.setTimeout(() => {
      timers.current.delete(timer);
      setBanner(null);
    }, BANNER_MS);
    timers.current.add(timer);
  };

  const toggle = async (row: PackTransformStatus) => {
    try {
      await whileShown(setTransformEnabled(row.id, !row.enabled));
    } catch (err) {
      const text = String(err);
      console.error('Failed to toggle transform:', text);
      showBannerBriefly(text.includes('API key') ? API_KEY_BANNER : `Failed to toggle transform: ${text}`);
      return;
    }
    // The reload sets the banner from its own outcome, so a failed reload stays visible.
    await load();
  };

  const toggleExpanded = (id: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const openDialog = (row: PackTransformStatus) => {
    openings.current++;
    setDialog({ transform: { ...row }, opening: openings.current });
  };

  const closeDialog = useCallback(() => {
    setDialog(null);
    void load();
  }, [load]);

  const shown = filterPacks(packs, search);

  return (
    <div className="transforms-view">
      {!loaded ? (
        <div className="loading">Loading transforms...</div>
      ) : (
        <>
          <div className="view-header">
            <h2>Transforms &amp; Hotkeys</h2>
            <p className="subtitle">Configure which transforms are enabled and their keyboard shortcuts</p>
          </div>
          {banner !== null && (
            <div className="error-banner" role="alert">
              <span>{banner}</span>
              <button type="button" aria-label="Dismiss" onClick={() => setBanner(null)}>
                x
              </button>
            </div>
          )}
          <div className="search-bar">
            <input
              type="text"
              placeholder="Search transforms..."
              aria-label="Search transforms"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
          </div>
          <div className="packs-container">
            {/* Keyed by position: an external pack list may repeat a pack id or a transform id. */}
            {shown.map((entry, index) => (
              <PackSection
                key={index}
                entry={entry}
                expanded={expanded.has(entry.pack.id)}
                onToggleExpanded={() => toggleExpanded(entry.pack.id)}
                onToggleEnabled={toggle}
                onOpenDialog={openDialog}
              />
            ))}
          </div>
          {shown.length === 0 && (
            <div className="empty-state">
              <p>No transforms found matching your search.</p>
            </div>
          )}
        </>
      )}
      {/* Outside the loading switch, so the first load does not throw away a recording. */}
      {dialog !== null && <HotkeyDialog key={dialog.opening} transform={dialog.transform} onClose={closeDialog} />}
    </div>
  );
}

interface PackSectionProps {
  entry: PackWithTransforms;
  expanded: boolean;
  onToggleExpanded: () => void;
  onToggleEnabled: (row: PackTransformStatus) => void;
  onOpenDialog: (row: PackTransformStatus) => void;
}

function PackSection({ entry, expanded, onToggleExpanded, onToggleEnabled, onOpenDialog }: PackSectionProps) {
  const { pack, transforms } = entry;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    onToggleExpanded();
  };
  return (
    <div className="pack-section">
      <div
        className="pack-header"
        role="button"
        tabIndex={0}
        aria-expanded={expanded}
        onClick={onToggleExpanded}
        onKeyDown={onKeyDown}
      >
        <div className="pack-header-left">
          <div className="pack-icon">
            <PackIcon iconKey={pack.icon} />
          </div>
          <div className="pack-info">
            <div className="pack-title-row">
              <h3 className="pack-name">{pack.name}</h3>
            </div>
            <p className="pack-description">{pack.description}</p>
            <span className="pack-count">{packCountText(transforms)}</span>
          </div>
        </div>
        <div className="pack-header-right">
          <span className={expanded ? 'expand-icon expanded' : 'expand-icon'}>
            <ChevronDown />
          </span>
        </div>
      </div>
      {expanded && (
        <div className="pack-transforms">
          <div className="transforms-table">
            <div className="table-header">
              <div className="col-enabled">Enabled</div>
              <div className="col-name">Transform</div>
              <div className="col-hotkey">Hotkey</div>
              <div className="col-actions">Actions</div>
            </div>
            <div className="table-body">
              {transforms.map((row, index) => (
                <TransformRow key={index} row={row} onToggleEnabled={onToggleEnabled} onOpenDialog={onOpenDialog} />
              ))}
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

interface TransformRowProps {
  row: PackTransformStatus;
  onToggleEnabled: (row: PackTransformStatus) => void;
  onOpenDialog: (row: PackTransformStatus) => void;
}

function TransformRow({ row, onToggleEnabled, onOpenDialog }: TransformRowProps) {
  const soon = row.is_coming_soon === true;
  const hotkey = hasHotkey(row.hotkey) ? row.hotkey : null;
  return (
    <div className={soon ? 'table-row coming-soon' : 'table-row'} data-transform-id={row.id}>
      <div className="col-enabled">
        <label className={soon ? 'toggle disabled' : 'toggle'}>
          {/* Controlled: the switch shows the loaded state and moves only when a reload brings a new one. */}
          <input
            type="checkbox"
            aria-label={row.name}
            checked={!soon && row.enabled === true}
            disabled={soon}
            onChange={() => onToggleEnabled(row)}
          />
          <span className="toggle-slider" />
        </label>
      </div>
      <div className="col-name">
        <div className="transform-name">
          <span className="transform-title">
            <span className="runtime-icon">
              <RuntimeIcon runtime={row.runtime} />
            </span>
            {row.name}
          </span>
          {soon && <span className="coming-soon-badge">Coming Soon</span>}
        </div>
        <div className="transform-meta">
          <span className="transform-description">{row.description}</span>
        </div>
      </div>
      <div className="col-hotkey">
        {soon ? (
          <span className="unavailable-indicator">—</span>
        ) : hotkey !== null ? (
          <HotkeyKeys hotkey={hotkey} />
        ) : (
          <span className="no-hotkey">—</span>
        )}
      </div>
      <div className="col-actions">
        {soon ? (
          <span className="coming-soon-text">Soon</span>
        ) : (
          <button type="button" className="btn-small" onClick={() => onOpenDialog(row)}>
            {hotkey !== null ? 'Change' : 'Set Hotkey'}
          </button>
        )}
      </div>
    </div>
  );
}
