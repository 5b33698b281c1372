// The events by which the F's sections steer the main window's copy.
import { emit } from '../../host/host';

export type LauncherAction = 'pause' | 'resume' | 'cancel';

/** Acted on by the main window only while `copyKey` is still its current copy. */
export function sendLauncherControl(action: LauncherAction, copyKey: number): Promise<void> {
  return emit('launcher-control', { action, copyKey });
}

/** Asks the main window to prepare and run a retry of a receipt's failed files. */
export function sendRetryFailed(
  transferId: string,
  destinationOverride?: string | null,
  acceptChanged?: boolean,
): Promise<void> {
  return emit('launcher-retry-failed', {
    transferId,
    ...(destinationOverride ? { destinationOverride } : {}),
    ...(acceptChanged === true ? { acceptChanged: true } : {}),
  });
}
