// The picker's window keys: Escape (acted on when released) and the dock digits 1 to 8.
import { useEffect, useRef, type RefObject } from 'react';

export interface DigitAndEscapeKeys {
  field: RefObject<HTMLInputElement | null>;
  onEscape(): void;
  /** A dock number was pressed; answers whether the key was the picker's (its default is then
   * prevented, so the digit is not typed). */
  onDigit(number: number): boolean;
}

/** The dock number a key press stands for, or null. A digit typed into the destination field
 * while it holds text is the user's text, not a dock. */
export function dockNumberOf(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'repeat'>,
  fieldFocusedWithText: boolean,
): number | null {
  if (event.ctrlKey || event.altKey || event.repeat || fieldFocusedWithText) return null;
  if (!/^[1-8]$/.test(event.key)) return null;
  return Number(event.key);
}

export function useDigitAndEscapeKeys(keys: DigitAndEscapeKeys): void {
  const latest = useRef(keys);
  latest.current = keys;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const field = latest.current.field.current;
      const inField = field !== null && document.activeElement === field;
      const number = dockNumberOf(event, inField && field.value !== '');
      if (number !== null && latest.current.onDigit(number)) event.preventDefault();
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latest.current.onEscape();
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
    };
  }, []);
}
