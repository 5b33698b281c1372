// The events by which the F's sections steer the main window's copy; a failed send is ignored.
import { emitWindowEvent, type LauncherAction } from '../../window-events/window-events';

export type { LauncherAction };

/** Acted on by the main window only while `copyKey` is still its current copy. */
export function sendLauncherControl(action: LauncherAction, copyKey: number): void {
  emitWindowEvent('launcher-control', { action, copyKey });
}

/** Asks the main window to prepare and run a retry of a receipt's failed files. */
export function sendRetryFailed(
  transferId: string,
  destinationOverride?: string | null,
  acceptChanged?: boolean,
): void {
  emitWindowEvent('launcher-retry-failed', {
    transferId,
    ...(destinationOverride ? { destinationOverride } : {}),
    ...(acceptChanged === true ? { acceptChanged: true as const } : {}),
  });
}
