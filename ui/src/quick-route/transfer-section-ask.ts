// The program shows the quick-route window for a running copy and at once asks the floating F to
// open its Transfer section (`f-open-section`). The F may not be there to hear it: the page loads
// the window's view only when the window is first shown, and the F takes the picker's place only
// once the settings have been read again. So the page listens from its start and holds the ask
// until an F takes it; a route shown meanwhile makes it stale.
import { listen } from '../host/host';

let held = false;
let listening = false;
let floatingFs = 0;

/** Called once the page starts in the quick-route window. */
export function startHoldingTransferAsks(): void {
  if (listening) return;
  listening = true;
  listen('f-open-section', (payload) => {
    if (payload === 'transfer' && floatingFs === 0) held = true;
  });
  listen('quick-route-refresh', () => {
    held = false;
  });
}

/** A floating F is in place and hears the asks itself from now on: answers whether one came
 * before it, and the way to let go when it leaves. */
export function takeTransferAsks(): { asked: boolean; release(): void } {
  const asked = held;
  held = false;
  floatingFs += 1;
  let released = false;
  return {
    asked,
    release() {
      if (released) return;
      released = true;
      floatingFs -= 1;
    },
  };
}
