// Collects the per-file outcomes of the main window's current copy and builds its activity model.
//
// The engine reports outcomes in bursts; they wait in a buffer and are merged into the list at
// most every 250 ms, so a burst costs one update of the list. A batch of another copy than the
// one the last transfer-started announced is dropped: it is late news of an earlier copy.

import {
  buildActivityModel,
  type ActivityInputs,
  type ActivityModel,
  type Connection,
} from './activity-model';
import { validNativeIdOrNull } from './native-id';
import { mergeOutcomes, type OutcomeList } from './outcome-list';
import { appendSpeedSample, EMPTY_SPEED_TRACK, type SpeedTrack } from './speed-samples';
import type { TransferBridge } from './transfer-bridge';
import type {
  FileOutcome,
  FileOutcomesPayload,
  TransferProgress,
  TransferStartedPayload,
} from './transfer-events';
import type { Unlisten } from '../host/host';

export const OUTCOME_FLUSH_MS = 250;

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageTimers: Timers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface OutcomeStream {
  /** Takes the copy's latest state and answers its activity model. */
  update(inputs: ActivityInputs): ActivityModel;
  /**
   * The engine's id of the current copy: the last announced one, but only when it was announced
   * since the current copy began. A copy refused before the engine started it has none, although
   * the model still shows the previous copy's id.
   */
  currentCopyTransferId(): string | null;
  /** Called when outcomes were merged, a copy started or the connection changed. */
  subscribe(listener: () => void): () => void;
  /** Grows with every change a listener is told of. */
  getVersion(): number;
  dispose(): void;
}

const EMPTY_LIST: OutcomeList = Object.freeze([]);
const isEnd = (status: ActivityInputs['status']) =>
  status === 'complete' || status === 'error' || status === 'cancelled';

export function createOutcomeStream(
  bridge: TransferBridge,
  timers: Timers = pageTimers,
): OutcomeStream {
  let list = EMPTY_LIST;
  let pending: FileOutcome[] = [];
  let pendingVersion = 0;
  let flushTimer: unknown = null;
  let transferId: string | null = null;
  let track: SpeedTrack = EMPTY_SPEED_TRACK;
  let connection: Connection = 'reconnecting';
  let copyKey: number | undefined;
  // The copy key the last transfer-started arrived under: a start raises the key (and the stream
  // takes it) before its copy_files goes out, so the announcement comes under its own copy's key.
  let announcedUnder: number | undefined;
  let lastTelemetry: TransferProgress | null = null;
  let disposed = false;
  let version = 0;
  const listeners = new Set<() => void>();
  const unlisteners: Unlisten[] = [];

  function changed(): void {
    version += 1;
    for (const listener of [...listeners]) listener();
  }

  function flush(): void {
    flushTimer = null;
    const batch = pending;
    pending = [];
    pendingVersion += 1;
    if (batch.length === 0) return;
    list = mergeOutcomes(list, batch);
    changed();
  }

  function receive(payload: FileOutcomesPayload): void {
    if (payload.transferId !== transferId || !Array.isArray(payload.outcomes)) return;
    pending.push(...payload.outcomes);
    pendingVersion += 1;
    if (flushTimer === null) flushTimer = timers.setTimeout(flush, OUTCOME_FLUSH_MS);
  }

  function connect(): void {
    if (!bridge.isHosted()) {
      connection = 'unavailable';
      return;
    }
    const subscriptions = [
      bridge.listen<TransferStartedPayload>('transfer-started', (payload) => {
        transferId = payload.transferId;
        announcedUnder = copyKey;
        changed();
      }),
      bridge.listen<FileOutcomesPayload>('transfer-file-outcomes', receive),
    ];
    if (subscriptions.some((stop) => stop === null)) {
      for (const stop of subscriptions) stop?.();
      connection = 'unavailable';
      return;
    }
    unlisteners.push(...(subscriptions as Unlisten[]));
    connection = 'connected';
  }
  connect();

  // Keeps the buffer merged in for an ended copy: the engine sends every outcome before its end
  // event, so the final counts are right at once, before the timer fires.
  let shownFor: { list: OutcomeList; pendingVersion: number; shown: OutcomeList } | null = null;
  function shownOutcomes(status: ActivityInputs['status']): OutcomeList {
    if (!isEnd(status) || pending.length === 0) return list;
    if (shownFor?.list !== list || shownFor.pendingVersion !== pendingVersion) {
      shownFor = { list, pendingVersion, shown: mergeOutcomes(list, pending) };
    }
    return shownFor.shown;
  }

  return {
    update(inputs) {
      if (inputs.copyKey !== copyKey) {
        copyKey = inputs.copyKey;
        pending = [];
        pendingVersion += 1;
        list = EMPTY_LIST;
        track = EMPTY_SPEED_TRACK;
      }
      if (inputs.telemetry !== lastTelemetry) {
        lastTelemetry = inputs.telemetry;
        if (inputs.telemetry) track = appendSpeedSample(track, inputs.telemetry);
      }
      const outcomes = shownOutcomes(inputs.status);
      return {
        ...buildActivityModel(inputs, outcomes, track.samples, track.peakMBps),
        transferId: validNativeIdOrNull(transferId),
        connection,
        outcomes,
      };
    },
    currentCopyTransferId: () =>
      announcedUnder === copyKey ? validNativeIdOrNull(transferId) : null,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    getVersion: () => version,
    dispose() {
      if (disposed) return;
      disposed = true;
      for (const stop of unlisteners.splice(0)) stop();
      if (flushTimer !== null) timers.clearTimeout(flushTimer);
      flushTimer = null;
    },
  };
}
