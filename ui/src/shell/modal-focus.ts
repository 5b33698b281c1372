// Keeps Tab and Shift+Tab inside a modal panel: from its last control to its first and back,
// and Shift+Tab on the panel itself to its last control. The focus can still be outside the panel
// (F8 takes it to the notifications, or a focused control went away): the controls of the region
// it is in may be walked, and the next step out of that region comes back into the panel, never
// to the window behind.
import { useEffect, type RefObject } from 'react';

const FOCUSABLE =
  'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), a[href], summary, [tabindex]';

export function focusableIn(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.closest('[inert]'),
  );
}

/** Whether Tab (or Shift+Tab) from `active`, outside the panel, would leave the region it is in. */
function leavesItsRegion(active: Element | null, backwards: boolean): boolean {
  const region = active?.closest('[role="region"]');
  if (!(region instanceof HTMLElement)) return true;
  const controls = focusableIn(region);
  const at = controls.indexOf(active as HTMLElement);
  if (backwards) return at <= 0;
  return at === controls.length - 1 || controls.length === 0;
}

/** Handles one Tab key; moves the focus and cancels the key where it wraps or comes back. */
export function keepTabInside(
  event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'preventDefault'>,
  panel: HTMLElement,
): void {
  if (event.key !== 'Tab') return;
  const controls = focusableIn(panel);
  if (controls.length === 0) {
    event.preventDefault();
    return;
  }
  const first = controls[0]!;
  const last = controls[controls.length - 1]!;
  const active = document.activeElement;
  if (!panel.contains(active)) {
    if (!leavesItsRegion(active, event.shiftKey)) return;
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && (active === first || active === panel)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

/** While `open`, keeps the window's Tab key inside the panel, wherever the focus is. */
export function useTabKeptInside(panel: RefObject<HTMLElement | null>, open: boolean): void {
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (panel.current) keepTabInside(event, panel.current);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [panel, open]);
}
