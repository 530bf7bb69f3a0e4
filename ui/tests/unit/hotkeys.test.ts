import { describe, expect, it } from 'vitest';
import { hotkeyCaps, recordKeyPress, saveOutcome, validationMessage, type KeyPress } from '../../src/hotkeys';
import type { HotkeyUpdateResult } from '../../src/types';

describe('hotkeyCaps', () => {
  it.each([
    ['Ctrl+Shift+Meta+K', ['⌃', '⇧', '⌘', 'K']],
    ['Ctrl+Alt+Win+F12', ['⌃', '⌥', 'Win', 'F12']],
    // A "+" key splits into empty parts, each an empty cap.
    ['Ctrl++', ['⌃', '', '']],
    // The recorder writes the "+" key as "Plus".
    ['Ctrl+Shift+Plus', ['⌃', '⇧', '+']],
    ['cmd+Command+CmdOrCtrl+control+option', ['⌘', '⌘', '⌘', '⌃', '⌥']],
    ['Enter+return+TAB+Backspace+delete+Escape+esc', ['↵', '↵', '⇥', '⌫', '⌫', '⎋', '⎋']],
    ['space+Up+down+LEFT+right', ['Space', '↑', '↓', '←', '→']],
    // Parts are trimmed and compared without regard to case.
    [' shift + tab ', ['⇧', '⇥']],
    // One character, or F and one or two digits, in capitals; anything else as written.
    ['f5+k+é+F24+f100+F1a', ['F5', 'K', 'É', 'F24', 'f100', 'F1a']],
    ['Super+ArrowUp+PageDown+Win', ['Super', 'ArrowUp', 'PageDown', 'Win']],
  ])('%j', (text, caps) => {
    expect(hotkeyCaps(text)).toEqual(caps);
  });
});

describe('recordKeyPress', () => {
  const press = (key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress => ({
    key,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });

  it.each([
    // Modifiers alone: the held modifiers so far, and the recording goes on.
    ['Control alone', press('Control', { ctrlKey: true }), ['Ctrl'], false],
    ['Shift with Control held', press('Shift', { ctrlKey: true, shiftKey: true }), ['Ctrl', 'Shift'], false],
    ['the Windows key alone', press('Meta', { metaKey: true }), ['Cmd'], false],
    // A key ends it; modifiers in the order Cmd, Ctrl, Alt, Shift.
    ['Ctrl+Shift+K', press('K', { ctrlKey: true, shiftKey: true }), ['Ctrl', 'Shift', 'K'], true],
    ['Ctrl+Space', press(' ', { ctrlKey: true }), ['Ctrl', 'Space'], true],
    ['Windows+Alt+1', press('1', { metaKey: true, altKey: true }), ['Cmd', 'Alt', '1'], true],
    ['all four', press('x', { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }), ['Cmd', 'Ctrl', 'Alt', 'Shift', 'X'], true],
    ['Ctrl+Shift and "+"', press('+', { ctrlKey: true, shiftKey: true }), ['Ctrl', 'Shift', 'Plus'], true],
    ['the keypad "+"', press('+', { altKey: true }), ['Alt', 'Plus'], true],
    ['a key the browser cannot name', press('', { ctrlKey: true }), ['Ctrl'], false],
    // Named keys stay as the browser names them, Escape included.
    ['Ctrl+Escape', press('Escape', { ctrlKey: true }), ['Ctrl', 'Escape'], true],
    ['Alt+F5', press('F5', { altKey: true }), ['Alt', 'F5'], true],
    ['Ctrl+ArrowUp', press('ArrowUp', { ctrlKey: true }), ['Ctrl', 'ArrowUp'], true],
  ])('%s', (_label, event, keys, complete) => {
    expect(recordKeyPress(event)).toEqual({ keys, complete });
  });

  // Every key the recorder can meet on a keyboard, plain and shifted.
  const KEYS = [
    ...'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789',
    ...'`-=[]\\;\',./~!@#$%^&*()_+{}|:"<>?',
    ...Array.from({ length: 24 }, (_, i) => `F${i + 1}`),
    ...['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete'],
    ...['Enter', 'Tab', 'Backspace', 'Escape', ' ', 'é', 'Dead', 'Unidentified'],
  ];

  it('never records a combination with an empty part', () => {
    for (const key of KEYS) {
      const recorded = recordKeyPress(press(key, { ctrlKey: true, shiftKey: true }));
      expect(recorded.complete).toBe(true);
      const parts = recorded.keys.join('+').split('+');
      expect(parts, key).toHaveLength(3);
      expect(parts.every((part) => part.trim() !== ''), key).toBe(true);
    }
  });
});

describe('validationMessage', () => {
  it.each([
    [{ valid: true, normalized: 'Ctrl+K', display: 'Ctrl+K', error: null }, null],
    [{ valid: false, normalized: '', display: '', error: 'Hotkey error: No key specified' }, 'Hotkey error: No key specified'],
    [{ valid: false, normalized: '', display: '', error: null }, 'Invalid hotkey'],
    [{ valid: false, normalized: '', display: '', error: '' }, 'Invalid hotkey'],
  ])('%j', (validation, message) => {
    expect(validationMessage(validation)).toBe(message);
  });
});

describe('saveOutcome', () => {
  const answer = (fields: Partial<HotkeyUpdateResult>): HotkeyUpdateResult => ({
    success: true,
    conflict_transform_id: null,
    conflict_transform_name: null,
    registration_error: null,
    warning: null,
    suggestion: null,
    ...fields,
  });
  const risky = 'This key combination may not work on macOS';

  it.each([
    [
      'a registration error wins over everything and keeps the dialog open',
      answer({ success: false, registration_error: 'OS registration failed: taken', suggestion: 'Ctrl+Shift+A', warning: risky, conflict_transform_id: 'b' }),
      'Could not register hotkey: OS registration failed: taken\n\nTry instead: Ctrl+Shift+A',
      null,
    ],
    ['a registration error without a suggestion', answer({ registration_error: 'bad', suggestion: '' }), 'Could not register hotkey: bad', null],
    [
      'a warning with a suggestion beats a take-over',
      answer({ warning: risky, suggestion: 'Ctrl+Shift+A', conflict_transform_id: 'b', conflict_transform_name: 'B' }),
      `${risky}\n\nSuggested alternative: Ctrl+Shift+A`,
      2500,
    ],
    ['a warning alone', answer({ warning: risky, registration_error: '' }), risky, 2500],
    ['a take-over names the transform', answer({ conflict_transform_id: 'b', conflict_transform_name: 'JSON → YAML' }), 'Hotkey reassigned from "JSON → YAML".', 1500],
    ['a take-over without a name names the id', answer({ conflict_transform_id: 'b', conflict_transform_name: '' }), 'Hotkey reassigned from "b".', 1500],
    ['a take-over with a null name', answer({ conflict_transform_id: 'b', warning: '' }), 'Hotkey reassigned from "b".', 1500],
    ['nothing to tell: close at once', answer({ conflict_transform_id: '', suggestion: 'Ctrl+Shift+A' }), null, 0],
    // The success flag is not read.
    ['success false without a registration error', answer({ success: false }), null, 0],
  ])('%s', (_label, result, message, closeAfterMs) => {
    expect(saveOutcome(result)).toEqual({ message, closeAfterMs });
  });
});
