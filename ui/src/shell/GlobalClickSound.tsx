import { useEffect } from 'react';
import { playNamedSound } from '../sounds/sounds';

const BUTTON_LIKE =
  'button, [role="button"], [role="tab"], [role="switch"], [role="radio"], [role="menuitem"], [role="option"]';

/** The button-like control a click lands on, when it should make the click sound. */
export function clickSoundControl(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null;
  const control = target.closest(BUTTON_LIKE);
  if (!control) return null;
  // Controls that start, pause or resume a copy carry data-own-sound: their own sound plays.
  if (control.closest('[data-own-sound]')) return null;
  if (control.matches(':disabled') || control.getAttribute('aria-disabled') === 'true') return null;
  return control;
}

/** Plays the click sound for every click on a button-like control, for the life of the root. */
export function GlobalClickSound() {
  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      if (clickSoundControl(event.target)) playNamedSound('click');
    };
    document.addEventListener('click', onClick, true);
    return () => document.removeEventListener('click', onClick, true);
  }, []);
  return null;
}
