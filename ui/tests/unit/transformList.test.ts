import { describe, expect, it } from 'vitest';
import { filterPacks, OTHER_GROUP_ID, packCountText, packListFrom, withOtherTransforms } from '../../src/transformList';
import type { PackTransformStatus, PackWithTransforms } from '../../src/types';

function row(id: string, name: string, description = '', fields: Partial<PackTransformStatus> = {}): PackTransformStatus {
  return {
    id,
    name,
    description,
    input_types: ['text/plain'],
    output_type: 'text/plain',
    source: 'builtin',
    enabled: true,
    hotkey: null,
    runtime: 'native',
    is_coming_soon: false,
    ...fields,
  };
}

function pack(id: string, name: string, description: string, transforms: PackTransformStatus[]): PackWithTransforms {
  return {
    pack: { id, name, description, features: [], transform_count: transforms.length, coming_soon: false, icon: null, color: null },
    transforms,
  };
}

const PACKS = [
  pack('data', 'Data Pack', 'Build reports faster', [
    row('csv_to_json', 'CSV → JSON', 'Rows of comma-separated values as objects'),
    row('csv_to_sql', 'CSV → SQL INSERT', 'Rows as INSERT statements', { hotkey: 'Ctrl+Alt+Q' }),
    row('json_to_csv', 'JSON Array → CSV', 'Objects back to a csv table'),
  ]),
  pack('devops', 'DevOps Pack', 'Configuration formats', [
    row('json_to_yaml', 'JSON → YAML', 'For Kubernetes and Compose'),
    row('yaml_to_json', 'YAML → JSON', 'For APIs'),
  ]),
  pack('intl', 'Ünïcode Pack', 'Text in any script', [row('greek', 'ΣΕΛΑΣ', 'Greek capitals')]),
];

/** The filter's result as "pack: ids" lines, easy to read in a table. */
const shown = (search: string) => filterPacks(PACKS, search).map((p) => `${p.pack.id}: ${p.transforms.map((t) => t.id).join(' ')}`);

describe('filterPacks', () => {
  it.each([
    ['empty text: everything', '', ['data: csv_to_json csv_to_sql json_to_csv', 'devops: json_to_yaml yaml_to_json', 'intl: greek']],
    ['only spaces: everything', '   ', ['data: csv_to_json csv_to_sql json_to_csv', 'devops: json_to_yaml yaml_to_json', 'intl: greek']],
    // Not trimmed: the space must stand before "csv" in a name or description.
    ['a space before csv', ' csv', ['data: json_to_csv']],
    ['any case, names and descriptions', 'CSV', ['data: csv_to_json csv_to_sql json_to_csv']],
    ['a description alone', 'kubernetes', ['devops: json_to_yaml']],
    // A pack kept for its name alone shows no transforms.
    ['a pack name that no transform matches', 'devops', ['devops: ']],
    ['every pack name, no transform', 'pack', ['data: ', 'devops: ', 'intl: ']],
    ['pack descriptions, ids and hotkeys are not searched', 'faster', []],
    ['transform ids are not searched', 'csv_to', []],
    ['hotkeys are not searched', 'ctrl+alt', []],
    ['Unicode lower-casing', 'σελας', ['intl: greek']],
    ['Unicode pack name', 'ÜNÏCODE', ['intl: ']],
    ['nothing', 'zzz', []],
  ])('%s', (_label, search, expected) => {
    expect(shown(search)).toEqual(expected);
  });

  it('leaves the loaded list as it was', () => {
    const before = JSON.stringify(PACKS);
    filterPacks(PACKS, 'csv');
    expect(JSON.stringify(PACKS)).toBe(before);
  });
});

describe('packCountText', () => {
  const listed = row('a', 'A');
  const soon = row('s', 'S', '', { is_coming_soon: true });
  it.each([
    [[listed, listed, listed, soon, soon], '3 transforms (+2 coming soon)'],
    [[listed], '1 transform'],
    [[soon], '0 transforms (+1 coming soon)'],
    [[listed, soon], '1 transform (+1 coming soon)'],
    [[], '0 transforms'],
  ])('%#: %s', (transforms, text) => {
    expect(packCountText(transforms)).toBe(text);
  });
});

describe('packListFrom', () => {
  it('takes the answer as it is, with every entry in order', () => {
    expect(packListFrom(PACKS)).toEqual(PACKS);
  });

  it.each([
    ['not a list', { packs: [] }, []],
    ['null', null, []],
    ['an entry without a pack record', [null, { transforms: [] }, PACKS[1]], [PACKS[1]]],
    ['an entry without a transform list', [{ pack: PACKS[0].pack }], [{ pack: PACKS[0].pack, transforms: [] }]],
  ])('%s', (_label, answer, list) => {
    expect(packListFrom(answer)).toEqual(list);
  });
});

describe('withOtherTransforms', () => {
  /** A registered transform as get_transforms answers it: no coming-soon mark. */
  const registered = (id: string, name = id, hotkey: string | null = null) => {
    const { is_coming_soon: _, ...entry } = row(id, name, '', { hotkey });
    return entry;
  };
  const groups = (list: PackWithTransforms[]) => list.map((p) => `${p.pack.id}: ${p.transforms.map((t) => t.id).join(' ')}`);

  it('adds every registered transform that no pack lists, in registry order, after the packs', () => {
    const list = withOtherTransforms(PACKS, [
      registered('json_to_php', 'JSON → PHP', 'Ctrl+Shift+P'),
      registered('csv_to_json'),
      registered('json_to_csharp', 'JSON → C#', 'Ctrl+Shift+C'),
      registered('greek'),
    ]);
    expect(groups(list)).toEqual([
      'data: csv_to_json csv_to_sql json_to_csv',
      'devops: json_to_yaml yaml_to_json',
      'intl: greek',
      `${OTHER_GROUP_ID}: json_to_php json_to_csharp`,
    ]);
    const other = list[3];
    expect(other.pack.name).toBe('Other Transforms');
    expect(other.transforms[0]).toEqual({ ...registered('json_to_php', 'JSON → PHP', 'Ctrl+Shift+P'), is_coming_soon: false });
    // The search finds them like any other row.
    expect(groups(filterPacks(list, 'php'))).toEqual([`${OTHER_GROUP_ID}: json_to_php`]);
  });

  it.each([
    ['every transform is in a pack', [registered('csv_to_json'), registered('greek')]],
    ['nothing registered', []],
    ['an answer that is not a list', { transforms: [] }],
    ['entries without an id', [null, { name: 'x' }]],
  ])('leaves the group out when %s', (_label, answer) => {
    expect(withOtherTransforms(PACKS, answer)).toEqual(PACKS);
  });
});
