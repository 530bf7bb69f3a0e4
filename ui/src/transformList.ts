// The Transforms view's list rules: the search filter and each pack's count line.
import { countText } from './text';
import type { PackTransformStatus, PackWithTransforms, TransformEntry } from './types';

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

/** The id of the group of transforms that no pack lists; pack ids never start with a space. */
export const OTHER_GROUP_ID = ' other';

/**
 * The pack list followed by "Other Transforms": every registered transform that no pack
 * lists, in the registry's order, so that every live hotkey can be seen and changed. The
 * group is left out when it would be empty.
 */
export function withOtherTransforms(packs: PackWithTransforms[], registered: unknown): PackWithTransforms[] {
  if (!Array.isArray(registered)) return packs;
  const listed = new Set(packs.flatMap((entry) => entry.transforms.map((t) => t.id)));
  const others: PackTransformStatus[] = registered
    .filter((t): t is TransformEntry => t !== null && typeof t === 'object' && typeof t.id === 'string' && !listed.has(t.id))
    .map((t) => ({ ...t, is_coming_soon: false }));
  if (others.length === 0) return packs;
  const group: PackWithTransforms = {
    pack: {
      id: OTHER_GROUP_ID,
      name: 'Other Transforms',
      description: 'Transforms that belong to no pack',
      features: [],
      transform_count: others.length,
      coming_soon: false,
      icon: null,
    },
    transforms: others,
  };
  return [...packs, group];
}
