// Calls made by a view reach it only while it is shown: an answer or failure that arrives
// after the view was left is dropped, so no handler runs against a view that is gone.
import { useCallback, useEffect, useRef } from 'react';

/** Passes a call's outcome on while the view is shown; after that the promise never settles. */
export type WhileShown = <T>(call: Promise<T>) => Promise<T>;

export function useCommand(): WhileShown {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return useCallback(
    <T,>(call: Promise<T>) =>
      new Promise<T>((resolve, reject) => {
        call.then(
          (answer) => {
            if (shown.current) resolve(answer);
          },
          (err: unknown) => {
            if (shown.current) reject(err);
          },
        );
      }),
    [],
  );
}

interface LoadHandlers<T> {
  answer(value: T): void;
  failure(err: unknown): void;
  /** After either, while the view is shown. */
  settled?(): void;
}

/** Runs `load` once when the view is shown and hands its outcome to the handlers of the latest render. */
export function useLoad<T>(load: () => Promise<T>, handlers: LoadHandlers<T>): void {
  const shown = useCommand();
  const latest = useRef({ load, handlers });
  latest.current = { load, handlers };
  useEffect(() => {
    shown(latest.current.load())
      .then(
        (value) => latest.current.handlers.answer(value),
        (err: unknown) => latest.current.handlers.failure(err),
      )
      .finally(() => latest.current.handlers.settled?.());
  }, [shown]);
}
