// The three events by which the picker hands its outcome to the main window.
import { emit } from '../../host/host';

export type PickerEvent =
  | { name: 'quick-route-selected'; payload: { destination: string; files: string[] } }
  | { name: 'quick-route-open-copy'; payload: null }
  | { name: 'quick-route-dismissed'; payload: null };

/** Sends to every window; rejects when the send failed, so the window is not hidden then. */
export function sendPickerEvent(event: PickerEvent): Promise<void> {
  return emit(event.name, event.payload);
}
