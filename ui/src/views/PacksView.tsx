import { useState } from 'react';
import { CheckIcon, PackIcon } from '../icons';
import { getPacks } from '../ipc';
import { countText, failureText, overflowCount } from '../text';
import type { PackInfo } from '../types';
import { useLoad } from '../useCommand';

const FEATURES_SHOWN = 4;

/** Every pack as a card. Read-only: one `get_packs` per visit, no retry. */
export function PacksView() {
  const [packs, setPacks] = useState<PackInfo[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  useLoad(getPacks, {
    answer(list) {
      setPacks(list);
      setError(null);
    },
    failure: (err) => setError(failureText('Failed to load pack data: ', err)),
    settled: () => setLoading(false),
  });

  if (loading) {
    return (
      <div className="pack-store-view">
        <div className="loading">Loading packs...</div>
      </div>
    );
  }

  return (
    <div className="pack-store-view">
      <div className="view-header">
        <h2>Transform Packs</h2>
        <p className="subtitle">Powerful transform collections for every workflow</p>
      </div>
      {error !== null && (
        <div className="error-banner" role="alert">
          <span>{error}</span>
          <button type="button" aria-label="Dismiss" onClick={() => setError(null)}>
            x
          </button>
        </div>
      )}
      <div className="packs-grid">
        {/* Keyed by position: an external pack list may repeat an id, and every card must show. */}
        {packs.map((pack, index) => (
          <PackCard key={index} pack={pack} />
        ))}
      </div>
    </div>
  );
}

export function PackCard({ pack }: { pack: PackInfo }) {
  const features = Array.isArray(pack.features) ? pack.features : [];
  const more = overflowCount(features.length, FEATURES_SHOWN);
  return (
    <div className={pack.coming_soon ? 'pack-card coming-soon' : 'pack-card'}>
      <div className="pack-card-header">
        <div className="pack-card-icon">
          <PackIcon iconKey={pack.icon} className="pack-icon-svg" />
        </div>
        <div className="pack-card-title">
          <h4>{pack.name}</h4>
          {pack.coming_soon && <span className="coming-soon-badge">Coming Soon</span>}
        </div>
      </div>
      <p className="pack-card-description">{pack.description}</p>
      <ul className="pack-card-features">
        {features.slice(0, FEATURES_SHOWN).map((feature, index) => (
          <li key={index}>
            <span className="feature-check">
              <CheckIcon />
            </span>
            <span>{feature}</span>
          </li>
        ))}
        {more > 0 && <li className="more-features">{`+${more} more`}</li>}
      </ul>
      <div className="pack-card-footer">
        <span className="transform-count">{countText(pack.transform_count, 'transform')}</span>
        <span className="included-badge">Included</span>
      </div>
    </div>
  );
}
