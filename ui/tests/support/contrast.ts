// WCAG 2.1 contrast of what the page draws, from computed styles: the text colour (or each stop
// of a text gradient), dimmed by the element's opacity, against the backgrounds it sits on,
// composited from the page down.
import type { Page } from 'playwright-core';

export interface Contrast {
  ratio: number;
  /** Large text (24px, or 18.66px bold) needs 3:1 instead of 4.5:1. */
  large: boolean;
  /** What was measured: the foreground colours, their opacity and the composited backdrop. */
  detail: string;
}

/**
 * The lowest contrast of the first element matching `selector`. With `boundary`, the
 * element's own background counts as the foreground (a control's edge against its parent).
 */
export function contrastOf(page: Page, selector: string, boundary = false): Promise<Contrast> {
  return page.evaluate(
    ([sel, asBoundary]) => {
      type RGBA = [number, number, number, number];
      const parse = (text: string): RGBA[] =>
        [...text.matchAll(/rgba?\(([^)]+)\)/g)].map((m) => {
          const parts = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
          return [parts[0], parts[1], parts[2], parts[3] ?? 1] as RGBA;
        });
      const over = (top: RGBA, under: RGBA): RGBA => {
        const a = top[3];
        return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1) as RGBA;
      };
      const luminance = ([r, g, b]: RGBA) => {
        const lin = (c: number) => {
          const s = c / 255;
          return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
        };
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
      };
      const ratio = (a: RGBA, b: RGBA) => {
        const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (hi + 0.05) / (lo + 0.05);
      };
      const element = document.querySelector(sel) as HTMLElement | null;
      if (!element) throw new Error(`no element ${sel}`);
      // Backgrounds from the root down to the element's parent (or the element, for text).
      const chain: HTMLElement[] = [];
      for (let e: HTMLElement | null = asBoundary ? element.parentElement : element; e; e = e.parentElement) chain.unshift(e);
      let backdrop: RGBA = [255, 255, 255, 1];
      let opacity = 1;
      for (const e of chain) {
        const style = getComputedStyle(e);
        opacity *= Number(style.opacity);
        const clipsToText = style.backgroundClip === 'text' || style.getPropertyValue('-webkit-background-clip') === 'text';
        const fill = parse(style.backgroundColor)[0];
        if (fill && !clipsToText) backdrop = over(fill, backdrop);
      }
      const style = getComputedStyle(element);
      let colours: RGBA[];
      if (asBoundary) {
        opacity *= Number(style.opacity);
        colours = [parse(style.backgroundColor)[0]];
      } else {
        const gradient = style.backgroundClip === 'text' || style.getPropertyValue('-webkit-background-clip') === 'text';
        colours = gradient ? parse(style.backgroundImage) : [parse(style.color)[0]];
      }
      const lowest = Math.min(...colours.map((c) => ratio(over([c[0], c[1], c[2], c[3] * opacity], backdrop), backdrop)));
      const size = parseFloat(style.fontSize);
      const bold = Number(style.fontWeight) >= 700;
      const detail = JSON.stringify({ colours, opacity, backdrop: backdrop.map(Math.round) });
      return { ratio: lowest, large: size >= 24 || (bold && size >= 18.66), detail };
    },
    [selector, boundary] as const,
  );
}
