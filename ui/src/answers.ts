// The one check of the program's answers: each answer is held against its command's shape
// from the contract (contract.ts) once, at the bridge, so the views take it as typed.
import { recordShapes } from './contract';

export type Shape =
  | 'boolean'
  | 'string'
  | 'number'
  | 'null'
  | 'unknown'
  | { literal: string }
  | { list: Shape }
  | { map: Shape }
  | { record: string }
  | { oneOf: readonly Shape[] };

function describe(shape: Shape): string {
  if (typeof shape === 'string') return shape === 'null' || shape === 'unknown' ? shape : `a ${shape}`;
  if ('literal' in shape) return `'${shape.literal}'`;
  if ('list' in shape) return 'a list';
  if ('map' in shape) return 'an object';
  if ('record' in shape) return shape.record;
  return shape.oneOf.map(describe).join(' or ');
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/**
 * Where `value` first fails `shape`, as "`path`: expected …", or null when it fits. Keys the
 * contract does not name are let through. The text names places and kinds, never a value.
 */
export function misfit(shape: Shape, value: unknown, path = ''): string | null {
  const wrong = () => `\`${path || 'answer'}\`: expected ${describe(shape)}`;
  if (typeof shape === 'string') {
    switch (shape) {
      case 'unknown':
        return null;
      case 'null':
        return value === null ? null : wrong();
      case 'number':
        return typeof value === 'number' && Number.isFinite(value) ? null : wrong();
      default:
        return typeof value === shape ? null : wrong();
    }
  }
  if ('literal' in shape) return value === shape.literal ? null : wrong();
  if ('oneOf' in shape) return shape.oneOf.some((part) => misfit(part, value, path) === null) ? null : wrong();
  if ('list' in shape) {
    if (!Array.isArray(value)) return wrong();
    for (let i = 0; i < value.length; i++) {
      const problem = misfit(shape.list, value[i], `${path}[${i}]`);
      if (problem !== null) return problem;
    }
    return null;
  }
  if (!isObject(value)) return wrong();
  if ('map' in shape) {
    // Map keys are data (provider or header names), not contract names: not shown.
    for (const member of Object.values(value)) {
      const problem = misfit(shape.map, member, `${path}[…]`);
      if (problem !== null) return problem;
    }
    return null;
  }
  for (const [key, field, mayBeAbsent] of recordShapes[shape.record] ?? []) {
    const where = path ? `${path}.${key}` : key;
    if (!Object.prototype.hasOwnProperty.call(value, key)) {
      if (mayBeAbsent) continue;
      return `\`${where}\`: missing`;
    }
    const problem = misfit(field, value[key], where);
    if (problem !== null) return problem;
  }
  return null;
}
