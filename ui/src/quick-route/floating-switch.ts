// The quick-route window's switch between the floating F and the picker, read from the settings.
import { invoke } from '../host/host';
import { loadAppSettings } from '../settings/app-settings';

export type FloatingSwitch = 'on' | 'off';

async function readFloatingSwitch(): Promise<FloatingSwitch> {
  try {
    const settings = await loadAppSettings((command, args) => invoke(command, args));
    return settings.floatingFEnabled ? 'on' : 'off';
  } catch {
    return 'off';
  }
}

let earlyRead: Promise<FloatingSwitch> | undefined;

/** Asks for the switch while the window's code is still loading, so that its first render does
 * not wait for the host's answer after the code is there. */
export function startEarlyFloatingSwitchRead(): void {
  earlyRead ??= readFloatingSwitch();
}

/** The early read when one is waiting to be taken, otherwise a fresh one. */
export function nextFloatingSwitchRead(): Promise<FloatingSwitch> {
  const read = earlyRead ?? readFloatingSwitch();
  earlyRead = undefined;
  return read;
}
