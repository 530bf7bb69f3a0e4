import { describe, expect, it } from 'vitest';
import { PackIcons, RuntimeIcons, packIconArt, runtimeIconArt } from '../../src/icons';

describe('pack icons', () => {
  it('has the thirteen keys, each its own drawing', () => {
    const keys = ['gift', 'table', 'terminal', 'code', 'sparkles', 'image', 'briefcase', 'dollar', 'heart', 'scale', 'share', 'building', 'cube'];
    expect([...PackIcons.keys()]).toEqual(keys);
    const drawings = new Set(keys.map((k) => packIconArt(k).paths.join('|')));
    expect(drawings.size).toBe(keys.length);
    for (const key of keys) expect(packIconArt(key).name).toBe(key);
  });

  it.each([
    ['"cube"', 'cube'],
    ['an empty key', ''],
    ['null', null],
    ['an absent key', undefined],
    ['an unknown key', 'rocket'],
    ['a key of different case', 'Gift'],
    ['an object property name', 'constructor'],
    ['"__proto__"', '__proto__'],
    ['"toString"', 'toString'],
  ])('falls back to the cube for %s', (_label, key) => {
    expect(packIconArt(key)).toBe(packIconArt('cube'));
  });
});

describe('runtime icons', () => {
  it.each([
    ['native', 'native'],
    ['wasm', 'wasm'],
    ['javascript', 'javascript'],
    ['ai', 'ai'],
    ['script', 'script'],
    ['lua', 'cube'],
    ['', 'cube'],
    [null, 'cube'],
    ['constructor', 'cube'],
  ])('%s draws %s', (runtime, name) => {
    expect(runtimeIconArt(runtime).name).toBe(name);
  });

  it('draws "ai" with the sparkles of the pack table', () => {
    expect(RuntimeIcons.get('ai')?.paths).toEqual(PackIcons.get('sparkles')?.paths);
  });
});
