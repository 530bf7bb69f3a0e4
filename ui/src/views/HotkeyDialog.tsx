import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { HotkeyKeys } from '../HotkeyKeys';
import { recordKeyPress, saveOutcome, validationMessage } from '../hotkeys';
import { hotkeyRecording, setTransformHotkey, validateHotkey } from '../ipc';
import { failureText } from '../text';
import type { HotkeyValidation, TransformEntry } from '../types';
import { useCommand } from '../useCommand';

export interface HotkeyDialogProps {
  /** A copy of the row, taken when the dialog opened. */
  transform: TransformEntry;
  /** Closes the dialog; the view then reloads its list. */
  onClose: () => void;
}

const hasHotkey = (hotkey: unknown): hotkey is string => typeof hotkey === 'string' && hotkey.length > 0;

const RECORDING_RENEWAL_MS = 1000;

const isBareEscape = (event: KeyboardEvent) =>
  event.key === 'Escape' && !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [href], [tabindex]:not([tabindex="-1"])';

/** Wraps Tab and Shift+Tab around the dialog's controls. */
function keepFocusInside(container: HTMLElement, event: KeyboardEvent) {
  const controls = [...container.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (controls.length === 0) {
    event.preventDefault();
    return;
  }
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const wrapTo = event.shiftKey ? (at <= 0 ? controls.length - 1 : null) : at === -1 || at === controls.length - 1 ? 0 : null;
  if (wrapTo === null) return;
  event.preventDefault();
  controls[wrapTo].focus();
}

/**
 * Records a key combination, has the program check it, and saves or clears it as the
 * transform's hotkey. Every opening starts afresh; answers that arrive after the dialog
 * closed change nothing, and its delayed closes end with it.
 */
export function HotkeyDialog({ transform, onClose }: HotkeyDialogProps) {
  const [keys, setKeys] = useState<string[]>([]);
  // The running recording's session, or null when not recording.
  const [session, setSession] = useState<number | null>(null);
  const [validation, setValidation] = useState<HotkeyValidation | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const recording = session !== null;

  const whileShown = useCommand();
  const closeTimers = useRef(new Set<number>());
  // Each recording is a session: a validation answer of an earlier one must not fill a later one.
  const sessions = useRef(0);
  const activeSession = useRef<number | null>(null);
  const pressedOnOverlay = useRef(false);
  const modal = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  // The control that opened the dialog gets the focus back when it closes.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  useEffect(() => {
    const timers = closeTimers.current;
    modal.current?.focus();
    return () => {
      activeSession.current = null;
      for (const timer of timers) window.clearTimeout(timer);
      timers.clear();
      if (opener?.isConnected) opener.focus();
    };
  }, [opener]);

  const stopRecording = () => {
    activeSession.current = null;
    setSession(null);
  };

  // While recording, the host lets go of Varnel's global hotkeys so that a combination that is
  // already one of them reaches the recorder; it needs a renewal every second to keep them off.
  useEffect(() => {
    if (!recording) return;
    hotkeyRecording(true);
    const renewal = window.setInterval(() => hotkeyRecording(true), RECORDING_RENEWAL_MS);
    let resumed = false;
    const resume = () => {
      if (!resumed) hotkeyRecording(false);
      resumed = true;
    };
    // The page may not draw again before it goes (or, hidden, for a while), so the renewals stop
    // and the host hears of it at once.
    const leave = () => {
      window.clearInterval(renewal);
      resume();
      stopRecording();
    };
    const onVisibility = () => {
      if (document.hidden) leave();
    };
    window.addEventListener('pagehide', leave);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.clearInterval(renewal);
      window.removeEventListener('pagehide', leave);
      document.removeEventListener('visibilitychange', onVisibility);
      resume();
    };
  }, [recording]);

  // Rebuilt for every session, so a restarted recording listens with its own.
  useEffect(() => {
    if (session === null) return;
    const onKeyDown = (event: KeyboardEvent) => {
      // The keys belong to the recorder: nothing else in the page sees them.
      event.preventDefault();
      event.stopPropagation();
      if (isBareEscape(event)) {
        // Escape alone is no hotkey: it ends the recording and leaves the dialog open.
        stopRecording();
        return;
      }
      const recorded = recordKeyPress(event);
      setKeys(recorded.keys);
      if (!recorded.complete) return;
      const stale = () => activeSession.current !== session;
      whileShown(validateHotkey(recorded.keys.join('+')))
        .then(
          (answer) => {
            if (stale()) return;
            setValidation(answer);
            setMessage(validationMessage(answer));
          },
          (err: unknown) => {
            if (!stale()) setMessage(failureText('Validation failed: ', err));
          },
        )
        .finally(() => {
          if (!stale()) stopRecording();
        });
    };
    // Capture on the window, so the keys reach the recorder before anything in the page.
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [session, whileShown]);

  // A modal dialog: Escape closes it and Tab keeps the focus inside (the recorder takes every
  // key while it records).
  useEffect(() => {
    if (recording) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onCloseRef.current();
      } else if (event.key === 'Tab' && modal.current) {
        keepFocusInside(modal.current, event);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [recording]);

  const startRecording = () => {
    sessions.current++;
    activeSession.current = sessions.current;
    setKeys([]);
    setValidation(null);
    setMessage(null);
    setSession(sessions.current);
  };

  const closeLater = (delayMs: number) => {
    const timer = window.setTimeout(() => {
      closeTimers.current.delete(timer);
      onCloseRef.current();
    }, delayMs);
    closeTimers.current.add(timer);
  };

  const save = async () => {
    if (!validation?.valid || keys.length === 0) return;
    stopRecording();
    setSaving(true);
    try {
      const result = await whileShown(setTransformHotkey(transform.id, validation.normalized));
      const outcome = saveOutcome(result);
      if (outcome.message !== null) setMessage(outcome.message);
      if (outcome.closeAfterMs === 0) onClose();
      else if (outcome.closeAfterMs !== null) closeLater(outcome.closeAfterMs);
    } catch (err) {
      setMessage(failureText('Failed to save: ', err));
    }
    setSaving(false);
  };

  const clear = async () => {
    stopRecording();
    setSaving(true);
    try {
      await whileShown(setTransformHotkey(transform.id, null));
      onClose();
    } catch (err) {
      setMessage(failureText('Failed to clear: ', err));
    }
    setSaving(false);
  };

  // Only a click that both starts and ends on the overlay itself closes the dialog.
  const overlayMouseDown = (event: MouseEvent) => {
    pressedOnOverlay.current = event.target === event.currentTarget;
  };
  const overlayClick = (event: MouseEvent) => {
    if (event.target === event.currentTarget && pressedOnOverlay.current) onClose();
  };

  const hadHotkey = hasHotkey(transform.hotkey);
  const recordedText = keys.join('+');
  const canSave = !saving && validation?.valid === true && keys.length > 0;

  return (
    <div className="modal-overlay" onMouseDown={overlayMouseDown} onClick={overlayClick}>
      <div
        className="modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="hotkey-dialog-title"
        tabIndex={-1}
        ref={modal}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="modal-header">
          <h3 id="hotkey-dialog-title">Set Hotkey</h3>
          <button type="button" className="modal-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="modal-body">
          <div className="transform-info">
            <strong>{transform.name}</strong>
            <p>{transform.description}</p>
          </div>
          {hadHotkey && (
            <div className="current-hotkey">
              <span>Current hotkey:</span>
              <HotkeyKeys hotkey={transform.hotkey as string} />
            </div>
          )}
          <div className="hotkey-recorder">
            {recording ? (
              <div className="recording">
                <div className="recording-indicator">Press your desired key combination...</div>
                {keys.length > 0 && <HotkeyKeys hotkey={recordedText} />}
              </div>
            ) : (
              <div className="recorded">
                {keys.length > 0 ? (
                  <>
                    <HotkeyKeys hotkey={validation?.display || recordedText} />
                    {validation?.valid && <span className="validation-ok">Valid</span>}
                  </>
                ) : (
                  <span className="no-recording">No hotkey recorded</span>
                )}
              </div>
            )}
          </div>
          {message !== null && (
            <div className="error-message" role="status">
              {message}
            </div>
          )}
          <div className="hotkey-actions">
            <button type="button" className="btn btn-secondary" disabled={saving} onClick={startRecording}>
              {recording ? 'Recording...' : 'Record New Hotkey'}
            </button>
          </div>
          <div className="hotkey-hint">Tip: If the hotkey is already in use, it will be reassigned to this transform.</div>
        </div>
        <div className="modal-footer">
          {hadHotkey && (
            <button type="button" className="btn btn-danger" disabled={saving} onClick={clear}>
              Clear Hotkey
            </button>
          )}
          <div className="spacer" />
          <button type="button" className="btn btn-secondary" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={!canSave} onClick={save}>
            {saving ? 'Saving...' : 'Save'}
          </button>
        </div>
      </div>
    </div>
  );
}
