// What the two windows tell each other over the host's event bus: the names, the payloads, the
// checks a listener applies before acting, and the emit and listen helpers both windows use.
//
// Every event goes to every window, the sender included, and payloads arrive unchecked: a listener
// reads one through the matching reader below, which answers null for anything it must ignore.
// Failed sends and failed registrations are ignored: the windows go on without the event.

import type { WindowEventName } from '../host/bridge-names';
import { emit, listen, type Unlisten } from '../host/host';
import type { ActivityModel } from '../transfer/activity-model';
import type { FailureExplanation } from '../transfer/failure-explanation';
import { validNativeIdOrNull } from '../transfer/native-id';

export const QUICK_ROUTE_SELECTED = 'quick-route-selected';
export const QUICK_ROUTE_OPEN_COPY = 'quick-route-open-copy';
export const QUICK_ROUTE_DISMISSED = 'quick-route-dismissed';
export const LAUNCHER_SNAPSHOT = 'launcher-snapshot';
export const LAUNCHER_SNAPSHOT_REQUEST = 'launcher-snapshot-request';
export const LAUNCHER_CONTROL = 'launcher-control';
export const LAUNCHER_RETRY_FAILED = 'launcher-retry-failed';

/** The floating F's own choices, sent with a destination or a saved workflow. */
export interface QuickRouteChoices {
  privacyGuard: boolean;
  symlinkMode: boolean;
  workflowId?: string;
  verifiedDelivery?: true;
}

export interface QuickRouteSelected {
  destination: string;
  files: string[];
  /** Absent from the picker: the main window then uses its own Home choices. */
  options?: QuickRouteChoices;
}

export type LauncherAction = 'pause' | 'resume' | 'cancel';

export interface LauncherControl {
  action: LauncherAction;
  copyKey: number;
}

export interface LauncherRetryFailed {
  transferId: string;
  destinationOverride?: string;
  acceptChanged?: true;
}

export type LauncherStatus =
  'idle' | 'conflict' | 'running' | 'paused' | 'complete' | 'error' | 'cancelled';

/** The activity of the main window's copy without its per-file outcomes. */
export type LauncherActivity = Omit<ActivityModel, 'outcomes'>;

export type LauncherFailure = Pick<FailureExplanation, 'kind' | 'title' | 'message' | 'nextStep'>;

/** The main window's copy as the floating F sees it. */
export interface LauncherSnapshot {
  copyKey: number;
  status: LauncherStatus;
  destination: string | null;
  percent: number | null;
  copiedCount: number | null;
  activity: LauncherActivity;
  receiptsRevision: number;
  failure: LauncherFailure | null;
}

/** The payload each event carries when its sender follows the rules. */
export interface WindowEventPayloads {
  'quick-route-selected': QuickRouteSelected;
  'quick-route-open-copy': null;
  'quick-route-dismissed': null;
  'launcher-snapshot': LauncherSnapshot;
  'launcher-snapshot-request': null;
  'launcher-control': LauncherControl;
  'launcher-retry-failed': LauncherRetryFailed;
}

// Every window event is named on the bridge's list, and every name there has a payload here.
const _payloadsCoverEveryEvent: Record<WindowEventName, unknown> = {} as WindowEventPayloads;
void _payloadsCoverEveryEvent;

/** Sends a window event to every window; a failed send is ignored. */
export function emitWindowEvent<E extends WindowEventName>(
  event: E,
  payload: WindowEventPayloads[E],
): void {
  emit(event, payload).catch(() => {});
}

/**
 * Listens to a window event until the returned function is called. The handler gets the payload
 * as it arrived, to be read with the event's reader. A registration that fails leaves nothing to
 * stop; one that completes after the stop is removed at once (the host's listen does that).
 */
export function listenWindowEvent(
  event: WindowEventName,
  handler: (payload: unknown) => void,
): Unlisten {
  let live = true;
  const stop = listen(event, (payload) => {
    if (live) handler(payload);
  });
  return () => {
    live = false;
    stop();
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const ACTIONS: readonly string[] = ['pause', 'resume', 'cancel'];

/**
 * The action a `launcher-control` asks of the copy whose key is `copyKey`, or null: a command for
 * another copy (an earlier one, replaced since) or with an unknown action is ignored.
 */
export function launcherControlAction(payload: unknown, copyKey: number): LauncherAction | null {
  const control = isRecord(payload) ? payload : {};
  const action = control.action;
  if (typeof action !== 'string' || !ACTIONS.includes(action)) return null;
  if (typeof control.copyKey !== 'number' || control.copyKey !== copyKey) return null;
  return action as LauncherAction;
}

/** A retry of failed files as the main window runs it. */
export interface RetryRequest {
  transferId: string;
  /** Untrimmed; null when absent or blank. */
  destinationOverride: string | null;
  acceptChanged: boolean;
}

/** A `launcher-retry-failed` worth acting on: a history id in its one decimal form. */
export function readRetryFailed(payload: unknown): RetryRequest | null {
  if (!isRecord(payload)) return null;
  const transferId = validNativeIdOrNull(payload.transferId);
  if (transferId === null) return null;
  const override = payload.destinationOverride;
  return {
    transferId,
    destinationOverride: typeof override === 'string' && override.trim() !== '' ? override : null,
    acceptChanged: payload.acceptChanged === true,
  };
}

/** The copy options a quick-route choice starts with. */
export interface QuickRouteCopyOptions {
  symlinkMode: boolean;
  privacyGuard: boolean;
  verifiedDelivery?: true;
  workflowId?: string;
}

export interface QuickRouteCopy {
  destination: string;
  files: string[];
  options: QuickRouteCopyOptions;
}

/**
 * A `quick-route-selected` as the copy it asks for. Linking and Privacy Guard come from the
 * payload where they are booleans, else from the main window's Home choices. A payload without a
 * destination text or a list of path texts is dropped: no copy can start from it.
 */
export function readQuickRouteSelected(
  payload: unknown,
  home: { symlinkMode: boolean; privacyGuard: boolean },
): QuickRouteCopy | null {
  if (!isRecord(payload)) return null;
  const { destination, files } = payload;
  if (typeof destination !== 'string' || destination === '') return null;
  if (!Array.isArray(files) || !files.every((file) => typeof file === 'string')) return null;
  const sent = isRecord(payload.options) ? payload.options : {};
  const options: QuickRouteCopyOptions = {
    symlinkMode: typeof sent.symlinkMode === 'boolean' ? sent.symlinkMode : home.symlinkMode,
    privacyGuard: typeof sent.privacyGuard === 'boolean' ? sent.privacyGuard : home.privacyGuard,
  };
  if (sent.verifiedDelivery === true) options.verifiedDelivery = true;
  if (typeof sent.workflowId === 'string' && sent.workflowId !== '') {
    options.workflowId = sent.workflowId;
  }
  return { destination, files: [...files] as string[], options };
}

/** A `launcher-snapshot` the floating F keeps: an object with a numeric `copyKey`. */
export function readLauncherSnapshot(payload: unknown): LauncherSnapshot | null {
  if (!isRecord(payload) || typeof payload.copyKey !== 'number') return null;
  if (!Number.isFinite(payload.copyKey)) return null;
  return payload as unknown as LauncherSnapshot;
}
