// The main window's one copy: starts it with copy_files, follows the engine's transfer events and
// holds what every view of the copy reads. The engine runs one copy at a time, so a new start
// simply replaces the previous copy's state.
//
// Events apply as they come, whatever their transfer id or the current status: the engine sends
// nothing after a copy's end event. Command answers are another matter: copy_files answers only
// when its copy has ended, and the main window may already have started the next copy (the engine
// lets it, right at the end event) or dismissed the finished one. Every answer therefore carries
// the start counter noted before its call and is dropped once another start or a reset came.

import type { TransferBridge } from './transfer-bridge';
import type {
  ConflictAction,
  PlannedFile,
  TransferCancelled,
  TransferComplete,
  TransferConflict,
  TransferError,
  TransferProgress,
  TransferStartedPayload,
} from './transfer-events';
import type { Unlisten } from '../host/host';

export type TransferStatus = 'idle' | 'running' | 'paused' | 'complete' | 'error' | 'cancelled';

export interface TransferSessionState {
  status: TransferStatus;
  telemetry: TransferProgress | null;
  error: TransferError | null;
  result: TransferComplete | null;
  fileList: readonly PlannedFile[];
  skippedSystemFiles: number | null;
  completionMode: string | null;
  workflowDestination: string | null;
  cancelledInfo: TransferCancelled | null;
  conflict: TransferConflict | null;
  /** The result's elapsedSecs, else the progress's activeElapsedSecs, else 0. */
  elapsedSecs: number;
}

export interface StartOptions {
  symlinkMode?: boolean;
  privacyGuard?: boolean;
  retryBatchId?: string | null;
  verifiedDelivery?: boolean;
  workflowId?: string;
}

export interface TransferSession {
  getState(): TransferSessionState;
  subscribe(listener: () => void): () => void;
  /** Settles when copy_files answers; a refusal becomes state, never a rejection. */
  startTransfer(sources: string[], destination: string, options?: StartOptions): Promise<void>;
  /** Rejects with the command's refusal. */
  pauseTransfer(): Promise<void>;
  /** Rejects with the command's refusal. */
  resumeTransfer(): Promise<void>;
  /** Sends the cancel only; the state follows the engine's end. A refusal is swallowed. */
  cancelTransfer(): Promise<void>;
  /** Rejects with the command's refusal, which the conflict controller uses to ask again. */
  resolveConflict(transferId: string, conflictToken: string, action: ConflictAction): Promise<void>;
  reset(): void;
  /** Stops listening to the engine. */
  dispose(): void;
}

const EMPTY: readonly PlannedFile[] = Object.freeze([]);

/** The engine's refusal of a copy that was cancelled; any other text is a failure. */
export const CANCELLED_REFUSAL = 'Transfer cancelled';

/** Text in the payload's value, or the text form of anything else. */
function refusalText(refusal: unknown): string {
  return typeof refusal === 'string' ? refusal : String(refusal);
}

function withElapsed(state: Omit<TransferSessionState, 'elapsedSecs'>): TransferSessionState {
  const fromResult = state.result?.elapsedSecs;
  const fromProgress = state.telemetry?.activeElapsedSecs;
  const elapsedSecs = Number.isFinite(fromResult)
    ? (fromResult as number)
    : Number.isFinite(fromProgress)
      ? (fromProgress as number)
      : 0;
  return { ...state, elapsedSecs };
}

export const IDLE_SESSION: TransferSessionState = Object.freeze(
  withElapsed({
    status: 'idle',
    telemetry: null,
    error: null,
    result: null,
    fileList: EMPTY,
    skippedSystemFiles: null,
    completionMode: null,
    workflowDestination: null,
    cancelledInfo: null,
    conflict: null,
  }),
);

export function createTransferSession(bridge: TransferBridge): TransferSession {
  let state = IDLE_SESSION;
  // Read by the refusal handler of copy_files, which runs right after the engine's transfer-error;
  // kept outside the view state so it is there at once.
  let lastError: TransferError | null = null;
  // copy_files clears the engine's pause and cancel once it holds the copy slot, which can be a
  // while after the call (the previous copy still ending), but always before the copy announces
  // its plan. What the user asked since the start is therefore sent again then: a cancel, and a
  // pause not resumed since (its answer may still be on its way).
  let cancelAsked = false;
  let pauseAsked = false;
  let startCount = 0;
  const listeners = new Set<() => void>();
  const unlisteners: Unlisten[] = [];

  function update(change: Partial<TransferSessionState>): void {
    state = withElapsed({ ...state, ...change });
    for (const listener of [...listeners]) listener();
  }

  function on<T>(event: Parameters<TransferBridge['listen']>[0], handler: (payload: T) => void) {
    const stop = bridge.listen<T>(event, handler);
    if (stop) unlisteners.push(stop);
  }

  if (bridge.isHosted()) {
    on<TransferStartedPayload>('transfer-started', (payload) => {
      const skipped = payload.skippedSystemFiles;
      const mode = payload.completionMode;
      update({
        fileList: Array.isArray(payload.files) ? payload.files : EMPTY,
        skippedSystemFiles:
          typeof skipped === 'number' && Number.isFinite(skipped) && skipped >= 0 ? skipped : null,
        completionMode: typeof mode === 'string' && mode !== '' ? mode : null,
        workflowDestination: payload.workflowDestination ?? null,
      });
      if (pauseAsked) bridge.invoke('pause_transfer').catch(() => {});
      if (cancelAsked) bridge.invoke('cancel_transfer').catch(() => {});
    });
    on<TransferProgress>('transfer-progress', (payload) =>
      update({ telemetry: payload, conflict: null }),
    );
    on<TransferConflict>('transfer-conflict', (payload) => update({ conflict: payload }));
    on<TransferComplete>('transfer-complete', (payload) =>
      update({ result: payload, status: 'complete', conflict: null }),
    );
    on<TransferError>('transfer-error', (payload) => {
      lastError = payload;
      update({ error: payload, status: 'error', conflict: null });
    });
    on<TransferCancelled>('transfer-cancelled', (payload) =>
      update({ cancelledInfo: payload, status: 'cancelled', conflict: null }),
    );
  }

  async function startTransfer(
    sources: string[],
    destination: string,
    options: StartOptions = {},
  ): Promise<void> {
    if (!bridge.isHosted()) return;
    startCount += 1;
    const start = startCount;
    lastError = null;
    cancelAsked = false;
    pauseAsked = false;
    update({ ...IDLE_SESSION, status: 'running' });

    const args: Record<string, unknown> = {
      sources,
      destination,
      symlinkMode: options.symlinkMode ?? false,
      privacyGuard: options.privacyGuard ?? false,
      retryBatchId: options.retryBatchId ?? null,
    };
    if (options.verifiedDelivery) args.verifiedDelivery = true;
    if (typeof options.workflowId === 'string' && options.workflowId !== '') {
      args.workflowId = options.workflowId;
    }

    try {
      await bridge.invoke('copy_files', args);
      // A completed copy: its end event has set the state already.
    } catch (refusal) {
      if (start !== startCount) return;
      const text = refusalText(refusal);
      // Only the engine's own words: a failed file under a folder named "cancelled" is a failure.
      if (text === CANCELLED_REFUSAL) {
        // cancelledInfo stays what the events left: none when the cancel came during set-up.
        update({ status: 'cancelled' });
      } else {
        // The engine's transfer-error names the file; the bare refusal text is the failure only
        // when none came (a copy refused before it started).
        update({ status: 'error', error: lastError ?? { file: '', error: text, fileIndex: -1 } });
      }
    }
  }

  /** Sends a pause or resume and moves the status once it has answered, for the same copy only. */
  async function steer(
    command: 'pause_transfer' | 'resume_transfer',
    from: TransferStatus,
    to: TransferStatus,
  ): Promise<void> {
    if (!bridge.isHosted()) return;
    const start = startCount;
    const pausing = command === 'pause_transfer';
    pauseAsked = pausing;
    try {
      await bridge.invoke(command);
    } catch (refusal) {
      // A refused pause is not asked again when the plan comes.
      if (pausing && start === startCount) pauseAsked = false;
      throw refusal;
    }
    if (start === startCount && state.status === from) update({ status: to });
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    startTransfer,
    pauseTransfer: () => steer('pause_transfer', 'running', 'paused'),
    resumeTransfer: () => steer('resume_transfer', 'paused', 'running'),
    async cancelTransfer() {
      if (!bridge.isHosted()) return;
      cancelAsked = true;
      await bridge.invoke('cancel_transfer').catch(() => {});
    },
    async resolveConflict(transferId, conflictToken, action) {
      if (!bridge.isHosted()) return;
      await bridge.invoke('resolve_conflict', { transferId, conflictToken, action });
    },
    reset() {
      startCount += 1;
      cancelAsked = false;
      pauseAsked = false;
      update({
        status: 'idle',
        telemetry: null,
        error: null,
        result: null,
        fileList: EMPTY,
        skippedSystemFiles: null,
        completionMode: null,
        cancelledInfo: null,
        conflict: null,
      });
    },
    dispose() {
      for (const stop of unlisteners.splice(0)) stop();
    },
  };
}
