// The three events by which the picker hands its outcome to the main window.
import { emit } from '../../host/host';
import type { WindowEventPayloads } from '../../window-events/window-events';

type PickerEventName = 'quick-route-selected' | 'quick-route-open-copy' | 'quick-route-dismissed';

export type PickerEvent = {
  [E in PickerEventName]: { name: E; payload: WindowEventPayloads[E] };
}[PickerEventName];

/** Sends to every window. Unlike the other window events, the picker waits for the send: the
 * window hides only once it went out, so a failed send leaves the picker in view. */
export function sendPickerEvent(event: PickerEvent): Promise<void> {
  return emit(event.name, event.payload);
}
