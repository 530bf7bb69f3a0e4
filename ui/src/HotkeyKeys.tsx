import { hotkeyCaps } from './hotkeys';

/** A hotkey text as a row of key caps. The group is labelled with the text itself for screen readers. */
export function HotkeyKeys({ hotkey }: { hotkey: string }) {
  return (
    <span className="hotkey-group" role="img" aria-label={hotkey}>
      {hotkeyCaps(hotkey).map((cap, index) => (
        <kbd key={index} className="kbd">
          {cap}
        </kbd>
      ))}
    </span>
  );
}
