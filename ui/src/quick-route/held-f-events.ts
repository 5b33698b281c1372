// What the program tells the floating F as it shows the quick-route window may come before any F
// is there to hear it: the page loads the window's view only when the window is first shown, and
// the F takes the picker's place only once the settings have been read again. So the page listens
// from its start and holds, until an F takes them,
// - an ask to open the Transfer section (`f-open-section`), which a route shown meanwhile makes
//   stale;
// - the reason a hotkey press found nothing (`hotkey-no-selection`), sent just before the empty
//   route it explains; the F keeps it by its own rule, from the time it arrived.
import { listen } from '../host/host';

export interface HotkeyNotice {
  text: string;
  /** Milliseconds since the epoch when the notice arrived. */
  at: number;
}

/** The notice a `hotkey-no-selection` payload carries, or null when its message is not text. */
export function readHotkeyNotice(payload: unknown, at: number): HotkeyNotice | null {
  const message = (payload as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? { text: message, at } : null;
}

export interface HeldFEvents {
  transferAsked: boolean;
  hotkeyNotice: HotkeyNotice | null;
  /** Lets go when the F leaves: the page holds what comes after for the next one. */
  release(): void;
}

let transferAsked = false;
let hotkeyNotice: HotkeyNotice | null = null;
let listening = false;
let floatingFs = 0;

/** Called once the page starts in the quick-route window. */
export function startHoldingFEvents(): void {
  if (listening) return;
  listening = true;
  listen('f-open-section', (payload) => {
    if (payload === 'transfer' && floatingFs === 0) transferAsked = true;
  });
  listen('hotkey-no-selection', (payload) => {
    const notice = readHotkeyNotice(payload, Date.now());
    if (notice && floatingFs === 0) hotkeyNotice = notice;
  });
  listen('quick-route-refresh', () => {
    transferAsked = false;
  });
}

/** A floating F is in place and hears these events itself from now on: answers what came before
 * it, once. */
export function takeHeldFEvents(): HeldFEvents {
  const held = { transferAsked, hotkeyNotice };
  transferAsked = false;
  hotkeyNotice = null;
  floatingFs += 1;
  let released = false;
  return {
    ...held,
    release() {
      if (released) return;
      released = true;
      floatingFs -= 1;
    },
  };
}
