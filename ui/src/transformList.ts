// The Transforms view's list rules: the search filter and each pack's count line.
import { countText } from './text';
import type { PackTransformStatus, PackWithTransforms } from './types';

/**
 * The packs to show for a search text. Blank text shows everything. Otherwise the text,
 * lower-cased but not trimmed, must occur in a transform's name or description; a pack stays
 * when it keeps a transform or its own name matches (then with only the matching transforms,
 * possibly none). Order is kept throughout.
 */
export function filterPacks(packs: readonly PackWithTransforms[], search: string): PackWithTransforms[] {
  if (search.trim() === '') return [...packs];
  const pattern = search.toLowerCase();
  const has = (text: unknown) => typeof text === 'string' && text.toLowerCase().includes(pattern);
  const kept: PackWithTransforms[] = [];
  for (const entry of packs) {
    const transforms = entry.transforms.filter((t) => has(t.name) || has(t.description));
    if (transforms.length > 0 || has(entry.pack.name)) kept.push({ pack: entry.pack, transforms });
  }
  return kept;
}

/** "3 transforms (+2 coming soon)", "1 transform", "0 transforms (+1 coming soon)". */
export function packCountText(transforms: readonly PackTransformStatus[]): string {
  const soon = transforms.filter((t) => t.is_coming_soon === true).length;
  const listed = transforms.length - soon;
  return countText(listed, 'transform') + (soon > 0 ? ` (+${soon} coming soon)` : '');
}

/** The answer of `get_transforms_by_pack` as a list; an entry without a pack record is skipped. */
export function packListFrom(answer: unknown): PackWithTransforms[] {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((entry): entry is PackWithTransforms => entry !== null && typeof entry === 'object' && typeof entry.pack === 'object' && entry.pack !== null)
    .map((entry) => ({ pack: entry.pack, transforms: Array.isArray(entry.transforms) ? entry.transforms : [] }));
}
