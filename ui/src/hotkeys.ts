// The hotkey rules of the Transforms view and its dialog: how a hotkey text is drawn as key
// caps, how key presses are recorded, and what a save answer means for the dialog.
import type { HotkeyUpdateResult, HotkeyValidation } from './types';

const CAPS: ReadonlyMap<string, string> = new Map([
  ['cmd', '⌘'],
  ['command', '⌘'],
  ['meta', '⌘'],
  ['cmdorctrl', '⌘'],
  ['ctrl', '⌃'],
  ['control', '⌃'],
  ['alt', '⌥'],
  ['option', '⌥'],
  ['shift', '⇧'],
  ['enter', '↵'],
  ['return', '↵'],
  ['tab', '⇥'],
  ['backspace', '⌫'],
  ['delete', '⌫'],
  ['escape', '⎋'],
  ['esc', '⎋'],
  ['space', 'Space'],
  ['plus', '+'],
  ['up', '↑'],
  ['down', '↓'],
  ['left', '←'],
  ['right', '→'],
]);

/** Counts characters, not UTF-16 units, so one astral character counts once. */
function charCount(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}

/** The cap of one part of a hotkey text. */
export function keyCap(part: string): string {
  const key = part.trim();
  const glyph = CAPS.get(key.toLowerCase());
  if (glyph !== undefined) return glyph;
  if (charCount(key) === 1 || /^f\d{1,2}$/i.test(key)) return key.toUpperCase();
  return key;
}

/** One cap per "+"-separated part, in order; "Ctrl++" gives a Control cap and two empty ones. */
export function hotkeyCaps(hotkey: string): string[] {
  return hotkey.split('+').map(keyCap);
}

/** What the dialog reads of a key-down event. */
export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export interface Recorded {
  /** The recorded keys: the modifiers held, then the key when there is one. */
  keys: string[];
  /** False while only modifiers are held: the recording goes on. */
  complete: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

/** The recording rule: modifiers in the order Cmd, Ctrl, Alt, Shift, then the key ("+" as "Plus"). */
export function recordKeyPress(event: KeyPress): Recorded {
  const keys: string[] = [];
  if (event.metaKey) keys.push('Cmd');
  if (event.ctrlKey) keys.push('Ctrl');
  if (event.altKey) keys.push('Alt');
  if (event.shiftKey) keys.push('Shift');
  // A key the browser cannot name ends nothing: a hotkey part is never empty.
  if (MODIFIER_KEYS.has(event.key) || event.key === '') return { keys, complete: false };
  let key = event.key;
  if (key === ' ') key = 'Space';
  // "+" joins the parts of a hotkey text, so the key itself goes by its name.
  else if (key === '+') key = 'Plus';
  else if (charCount(key) === 1) key = key.toUpperCase();
  keys.push(key);
  return { keys, complete: true };
}

/** The dialog's message after a validation answer: none when valid. */
export function validationMessage(validation: HotkeyValidation): string | null {
  if (validation.valid) return null;
  return validation.error ? validation.error : 'Invalid hotkey';
}

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value.length > 0;

export interface SaveOutcome {
  /** The text of the message box, or null for none. */
  message: string | null;
  /** When the dialog closes: 0 at once, a delay in milliseconds, or null to stay open. */
  closeAfterMs: number | null;
}

/** Reads a save answer: the first rule that applies decides. Its `success` flag is not read. */
export function saveOutcome(result: HotkeyUpdateResult): SaveOutcome {
  if (nonEmpty(result.registration_error)) {
    let message = `Could not register hotkey: ${result.registration_error}`;
    if (nonEmpty(result.suggestion)) message += `\n\nTry instead: ${result.suggestion}`;
    return { message, closeAfterMs: null };
  }
  if (nonEmpty(result.warning)) {
    let message = result.warning;
    if (nonEmpty(result.suggestion)) message += `\n\nSuggested alternative: ${result.suggestion}`;
    return { message, closeAfterMs: 2500 };
  }
  if (nonEmpty(result.conflict_transform_id)) {
    const name = nonEmpty(result.conflict_transform_name) ? result.conflict_transform_name : result.conflict_transform_id;
    return { message: `Hotkey reassigned from "${name}".`, closeAfterMs: 1500 };
  }
  return { message: null, closeAfterMs: 0 };
}
