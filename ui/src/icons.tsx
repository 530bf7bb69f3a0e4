// The page's own drawings. Solid icons sit on a 24 by 24 grid and take the current text
// colour; the sidebar's outline icons are stroked instead. Holes are cut with the even-odd
// rule, so every icon stays one colour whatever the background.
import type { ReactElement } from 'react';

/** One solid drawing: each entry is one path, filled with the even-odd rule. */
export interface IconArt {
  name: string;
  paths: readonly string[];
}

const n = (value: number): string => String(Math.round(value * 100) / 100);

/** A four-pointed sparkle around (cx, cy) with concave sides. */
function sparkle(cx: number, cy: number, r: number): string {
  const k = r * 0.18;
  return (
    `M${n(cx)} ${n(cy - r)}Q${n(cx + k)} ${n(cy - k)} ${n(cx + r)} ${n(cy)}` +
    `Q${n(cx + k)} ${n(cy + k)} ${n(cx)} ${n(cy + r)}Q${n(cx - k)} ${n(cy + k)} ${n(cx - r)} ${n(cy)}` +
    `Q${n(cx - k)} ${n(cy - k)} ${n(cx)} ${n(cy - r)}Z`
  );
}

/** A gear outline of `teeth` trapezoid teeth; with `hole` > 0 a round hole is added. */
function gear(teeth: number, outer: number, root: number, hole: number): string {
  const c = 12;
  const step = (2 * Math.PI) / teeth;
  const at = (r: number, a: number) => `${n(c + r * Math.cos(a))} ${n(c + r * Math.sin(a))}`;
  let d = '';
  for (let i = 0; i < teeth; i++) {
    const a = i * step - Math.PI / 2;
    d += `${i === 0 ? 'M' : 'A'}${i === 0 ? '' : `${root} ${root} 0 0 1 `}${at(root, a - step * 0.27)}`;
    d += `L${at(outer, a - step * 0.15)}L${at(outer, a + step * 0.15)}L${at(root, a + step * 0.27)}`;
  }
  d += `A${root} ${root} 0 0 1 ${at(root, -Math.PI / 2 - step * 0.27)}Z`;
  if (hole > 0) d += `M${c - hole} ${c}a${hole} ${hole} 0 1 0 ${2 * hole} 0a${hole} ${hole} 0 1 0 ${-2 * hole} 0Z`;
  return d;
}

const art = (name: string, ...paths: string[]): IconArt => ({ name, paths });

const SPARKLES = [sparkle(9.5, 13.5, 8), sparkle(18.5, 5.5, 3.6), sparkle(18.5, 18, 2.6)];

const CUBE = art(
  'cube',
  'M12 2.2 20.6 6.9 12 11.6 3.4 6.9Z',
  'M2.8 8.3 11.2 12.9V21.8L2.8 17.2Z',
  'M12.8 12.9 21.2 8.3V17.2L12.8 21.8Z',
);

/** Pack icons by the `icon` key of a pack. */
export const PackIcons: ReadonlyMap<string, IconArt> = new Map<string, IconArt>([
  [
    'gift',
    art(
      'gift',
      'M3 8a1 1 0 0 1 1-1h7v4H3Z',
      'M13 7h7a1 1 0 0 1 1 1v3h-8Z',
      'M4 12.5h7V21H5a1 1 0 0 1-1-1Z',
      'M13 12.5h7V20a1 1 0 0 1-1 1h-6Z',
      'M11.4 6.4C10.2 4 8.3 2.5 6.9 3.2 5.4 4 5.9 6.1 7.8 6.4Z',
      'M12.6 6.4C13.8 4 15.7 2.5 17.1 3.2 18.6 4 18.1 6.1 16.2 6.4Z',
    ),
  ],
  [
    'table',
    art(
      'table',
      'M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2Z' +
        'M4.6 10.4h3.9v3.5H4.6ZM10 10.4h4v3.5h-4ZM15.5 10.4h3.9v3.5h-3.9Z' +
        'M4.6 15.4h3.9v3h-3.9ZM10 15.4h4v3h-4ZM15.5 15.4h3.9v3h-3.9Z',
    ),
  ],
  [
    'terminal',
    art(
      'terminal',
      'M4 3.5h16a2 2 0 0 1 2 2v13a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2Z' + 'M3.7 7.5v10.8a.6.6 0 0 0 .6.6h15.4a.6.6 0 0 0 .6-.6V7.5Z',
      'M5.8 10.1 7 8.9 11 12.6 7 16.3 5.8 15.1 8.5 12.6Z',
      'M12 15h6v1.6h-6Z',
    ),
  ],
  [
    'code',
    art(
      'code',
      'M7.6 6.4 9 7.8 4.8 12 9 16.2 7.6 17.6 2 12Z',
      'M16.4 6.4 22 12 16.4 17.6 15 16.2 19.2 12 15 7.8Z',
      'M13.3 4.2 15.1 4.7 10.7 19.8 8.9 19.3Z',
    ),
  ],
  ['sparkles', art('sparkles', ...SPARKLES)],
  [
    'image',
    art(
      'image',
      'M4 3.5h16a2 2 0 0 1 2 2v13a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2Z' + 'M3.8 5.3V18.7H20.2V5.3Z',
      'M8.5 7.2a2 2 0 1 1 0 4 2 2 0 0 1 0-4Z',
      'M5 17.4 9.8 11.6 12.8 14.8 15.4 12 19 17.4Z',
    ),
  ],
  [
    'briefcase',
    art(
      'briefcase',
      'M8.5 7V5.4A1.9 1.9 0 0 1 10.4 3.5h3.2a1.9 1.9 0 0 1 1.9 1.9V7h-1.8V5.5a.3.3 0 0 0-.3-.3h-2.8a.3.3 0 0 0-.3.3V7Z',
      'M4 7.6h16a2 2 0 0 1 2 2V12H2V9.6a2 2 0 0 1 2-2Z',
      'M2 13.4h8v1.1a1 1 0 0 0 1 1h2a1 1 0 0 0 1-1v-1.1h8v5.1a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2Z',
      'M10.8 10.8h2.4v3.4h-2.4Z',
    ),
  ],
  [
    'dollar',
    art(
      'dollar',
      'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20Z' +
        'M14.6 8A3 3 0 1 0 12 12.5 1.5 1.5 0 1 1 10.7 14.75L9.4 15.5A3 3 0 1 0 12 11 1.5 1.5 0 1 1 13.3 8.75Z' +
        'M11.25 4.6h1.5v1.9h-1.5ZM11.25 17h1.5v2.4h-1.5Z',
    ),
  ],
  ['heart', art('heart', 'M12 20.5 4.02 12.11A4.8 4.8 0 1 1 12 7.13 4.8 4.8 0 1 1 19.98 12.11Z')],
  [
    'scale',
    art(
      'scale',
      'M12 2.6a1.6 1.6 0 1 1 0 3.2 1.6 1.6 0 0 1 0-3.2Z',
      'M3.5 6.4h17v1.5h-17Z',
      'M11.25 5.5h1.5V19h-1.5Z',
      'M7 19.2h10a.9.9 0 0 1 .9.9v.8H6.1v-.8a.9.9 0 0 1 .9-.9Z',
      'M4.6 7.8h.8L8.1 13.6H7.2L5 8.9 2.8 13.6H1.9Z',
      'M18.6 7.8h.8L22.1 13.6H21.2L19 8.9 16.8 13.6H15.9Z',
      'M1.8 14h6.4a3.2 3.2 0 0 1-6.4 0Z',
      'M15.8 14h6.4a3.2 3.2 0 0 1-6.4 0Z',
    ),
  ],
  [
    'share',
    art(
      'share',
      'M6.45 12.78 18.45 5.78 17.55 4.22 5.55 11.22Z',
      'M5.55 12.78 17.55 19.78 18.45 18.22 6.45 11.22Z',
      'M18 2a3 3 0 1 1 0 6 3 3 0 0 1 0-6Z',
      'M6 9a3 3 0 1 1 0 6 3 3 0 0 1 0-6Z',
      'M18 16a3 3 0 1 1 0 6 3 3 0 0 1 0-6Z',
    ),
  ],
  [
    'building',
    art(
      'building',
      'M4 3h8a1 1 0 0 1 1 1v17H3V4a1 1 0 0 1 1-1Z' +
        'M5.2 5.8h2v2h-2ZM8.8 5.8h2v2h-2ZM5.2 9.8h2v2h-2ZM8.8 9.8h2v2h-2ZM5.2 13.8h2v2h-2ZM8.8 13.8h2v2h-2Z' +
        'M7 18h2v3H7Z',
      'M14 8.5h6a1 1 0 0 1 1 1V21h-7Z' + 'M15.8 11.3h3.4v1.9h-3.4ZM15.8 15h3.4v1.9h-3.4Z',
    ),
  ],
  ['cube', CUBE],
]);

/** Runtime icons by the `runtime` text of a transform. */
export const RuntimeIcons: ReadonlyMap<string, IconArt> = new Map<string, IconArt>([
  ['native', art('native', 'M14 2 5 13.6h6.3L10 22 19 10.3h-6.3Z')],
  [
    'wasm',
    art(
      'wasm',
      'M8 5.5h8A2.5 2.5 0 0 1 18.5 8v8a2.5 2.5 0 0 1-2.5 2.5H8A2.5 2.5 0 0 1 5.5 16V8A2.5 2.5 0 0 1 8 5.5Z' + 'M8.5 8.5v7h7v-7Z',
      'M10 10h4v4h-4Z',
      'M8.3 2h1.5v3h-1.5ZM11.25 2h1.5v3h-1.5ZM14.2 2h1.5v3h-1.5Z' +
        'M8.3 19h1.5v3h-1.5ZM11.25 19h1.5v3h-1.5ZM14.2 19h1.5v3h-1.5Z' +
        'M2 8.3h3v1.5H2ZM2 11.25h3v1.5H2ZM2 14.2h3v1.5H2Z' +
        'M19 8.3h3v1.5h-3ZM19 11.25h3v1.5h-3ZM19 14.2h3v1.5h-3Z',
    ),
  ],
  [
    'javascript',
    art(
      'javascript',
      'M6 2h7v5a2 2 0 0 0 2 2h5v11a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2Z' + 'M7.5 12.5h9V14h-9ZM7.5 16h6v1.5h-6Z',
      'M14.5 2.4 19.6 7.5H15.5a1 1 0 0 1-1-1Z',
    ),
  ],
  ['ai', art('ai', ...SPARKLES)],
  ['script', art('script', gear(8, 11, 8.4, 3.2))],
]);

function lookup(table: ReadonlyMap<string, IconArt>, key: string | null | undefined): IconArt {
  if (typeof key !== 'string' || key === '') return CUBE;
  return table.get(key) ?? CUBE;
}

/** The pack icon for an `icon` key: the cube when the key is null, empty or unknown. */
export function packIconArt(key: string | null | undefined): IconArt {
  return lookup(PackIcons, key);
}

/** The runtime icon for a `runtime` text: the cube when the table lacks it. */
export function runtimeIconArt(runtime: string | null | undefined): IconArt {
  return lookup(RuntimeIcons, runtime);
}

function SolidIcon({ art: icon, className }: { art: IconArt; className?: string }): ReactElement {
  return (
    <svg
      className={className}
      viewBox="0 0 24 24"
      width="1em"
      height="1em"
      fill="currentColor"
      aria-hidden="true"
      focusable="false"
      data-icon={icon.name}
    >
      {icon.paths.map((d, i) => (
        <path key={i} d={d} fillRule="evenodd" />
      ))}
    </svg>
  );
}

/** A pack's icon; the Packs view passes `pack-icon-svg`, the Transforms view's tile sizes it. */
export function PackIcon({ iconKey, className }: { iconKey: string | null | undefined; className?: string }) {
  return <SolidIcon art={packIconArt(iconKey)} className={className} />;
}

export function RuntimeIcon({ runtime }: { runtime: string | null | undefined }) {
  return <SolidIcon art={runtimeIconArt(runtime)} className="runtime-icon-svg" />;
}

export function CheckIcon() {
  return <SolidIcon art={art('check', 'M9.5 15.7 19.1 6.1 20.9 7.9 9.5 19.3 3.1 12.9 4.9 11.1Z')} />;
}

/** The pack header's expand indicator: a solid chevron pointing down. */
export function ChevronDown() {
  return <SolidIcon art={art('chevron-down', 'M4.9 8.1 12 15.2 19.1 8.1 20.9 9.9 12 18.8 3.1 9.9Z')} />;
}

/** The play triangle before "Test Connection", 14 pixels. */
export function PlayIcon() {
  return (
    <svg viewBox="0 0 24 24" width="14" height="14" fill="currentColor" aria-hidden="true" focusable="false" data-icon="play">
      <path d="M7 4.2v15.6a1 1 0 0 0 1.5.86l12.2-7.8a1 1 0 0 0 0-1.72L8.5 3.34A1 1 0 0 0 7 4.2Z" />
    </svg>
  );
}

function OutlineIcon({
  name,
  className,
  children,
}: {
  name: string;
  className?: string;
  children: ReactElement | ReactElement[];
}) {
  return (
    <svg
      className={className}
      viewBox="0 0 24 24"
      width="16"
      height="16"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      data-icon={name}
    >
      {children}
    </svg>
  );
}

export function BoltOutline() {
  return (
    <OutlineIcon name="bolt">
      <path d="M13 2 4.5 13.5H11L10 22l9.5-11.5H13Z" />
    </OutlineIcon>
  );
}

export function PackageOutline() {
  return (
    <OutlineIcon name="package">
      <path d="M12 2.8 20.5 7.4v9.2L12 21.2l-8.5-4.6V7.4Z" />
      <path d="M3.5 7.4 12 12l8.5-4.6M12 12v9.2" />
    </OutlineIcon>
  );
}

const GEAR_OUTLINE = gear(8, 10, 7.6, 0);

export function GearOutline() {
  return (
    <OutlineIcon name="gear">
      <path d={GEAR_OUTLINE} />
      <circle cx="12" cy="12" r="3" />
    </OutlineIcon>
  );
}

/** The product mark: a rounded tile in the brand gradient with a V cut out of it. */
export function LogoMark({ size = 28 }: { size?: number }) {
  return (
    <svg viewBox="0 0 40 40" width={size} height={size} aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id="logoGradient" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#4F46E5" />
          <stop offset="1" stopColor="#22D3EE" />
        </linearGradient>
      </defs>
      <path
        fill="url(#logoGradient)"
        fillRule="evenodd"
        d="M11 2h18a9 9 0 0 1 9 9v18a9 9 0 0 1-9 9H11a9 9 0 0 1-9-9V11a9 9 0 0 1 9-9Z M10.5 11.5h4.6L20 24.6l4.9-13.1h4.6L22.6 29h-5.2Z"
      />
    </svg>
  );
}

/** The custom API test's result icons: a circle with a check mark, or with a cross. */
export function ResultIcon({ success }: { success: boolean }) {
  return success ? (
    <OutlineIcon name="check-circle" className="result-icon">
      <circle cx="12" cy="12" r="10" />
      <path d="m8 12.5 2.8 2.8L16.5 9" />
    </OutlineIcon>
  ) : (
    <OutlineIcon name="x-circle" className="result-icon">
      <circle cx="12" cy="12" r="10" />
      <path d="m15 9-6 6M9 9l6 6" />
    </OutlineIcon>
  );
}
