// How the main window starts, steers and ends its copies: the roads from Home, the queue, the
// quick-route window, a hand-over the routing rules sent to a folder and the retries of failed
// files, and what happens around a running copy and at its end (sounds, toasts, the tray tooltip,
// keep-awake, the history record, the completion action, the next queued copy).
//
// Plain TypeScript without a screen: the copy watch hands it the copy's state after each change of
// the models, and it acts on what turned. Whether the window is busy is judged by the last state
// it was handed, so requests that arrive while a start is on its way are judged against what the
// user sees.

import type { CommandName } from '../host/bridge-names';
import type { OpenDialogOptions } from '../host/host';
import type { ToastInput } from '../shell/toast-store';
import type { SoundName } from '../sounds/clips';
import type { ActivityModel } from '../transfer/activity-model';
import { conflictKey } from '../transfer/conflict-controller';
import type { CopyQueue, QueuedBatchOptions, RouteSource } from '../transfer/copy-queue';
import { failureToast } from '../transfer/failure-explanation';
import type { TransferFigures } from '../transfer/progress-figures';
import { drainCopyQueue } from '../transfer/queue-drain';
import type { TransferConflict } from '../transfer/transfer-events';
import type {
  StartOptions,
  TransferSession,
  TransferSessionState,
} from '../transfer/transfer-session';
import type { RetryBatch } from '../history/receipts-store';
import { loadAppSettings } from '../settings/app-settings';
import { cancellationToast, completionToast } from './end-of-copy-texts';
import { finishedCopyRecord, type FinishedCopy } from './finished-copy-record';
import type { SessionSettings } from './session-settings';
import { trayTooltip } from './tray-tooltip';
import type { QuickRouteCopy } from '../window-events/window-events';
import { groupDigits } from '../transfer/format-count';

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface CopyOptions extends StartOptions {
  symlinkMode: boolean;
  privacyGuard: boolean;
}

/** The main window's copy, as the views read it. */
export interface CopyState {
  /** Raised at every start; ties outcomes, conflict answers and the record to one copy. */
  copyKey: number;
  lastSources: readonly string[];
  lastDestination: string | null;
  lastCopyOptions: CopyOptions;
  operation: 'copy' | 'link';
  /** Raised after each history entry the native side accepted. */
  receiptsRevision: number;
  /** The history id whose failed files are being retried, until that copy ends. */
  retryingTransferId: string | null;
}

/** The main window's copy as its models stand after a change. */
export interface CopyFacts {
  session: TransferSessionState;
  copyKey: number;
  conflict: { waiting: boolean; shown: TransferConflict | null; skipped: number };
  figures: TransferFigures;
  activity: Pick<ActivityModel, 'outcomes' | 'transferId'>;
  settings: SessionSettings;
}

/** Home's per-copy options that travel with a copy. */
export interface HomeCopyOptions {
  symlinkMode: boolean;
  privacyGuard: boolean;
}

export interface StagingAccess {
  summary(): { valid: string[]; knownBytes: number; sizeComplete: boolean };
  add(paths: readonly string[]): Promise<unknown>;
  clear(): void;
}

export interface OrchestratorDeps {
  session: TransferSession;
  queue: CopyQueue;
  staging: StagingAccess;
  invoke: Invoke;
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  showToast(toast: ToastInput): void;
  playSound(name: SoundName): void;
  /** The page's modal confirmation. */
  confirm(message: string): boolean;
  closeWindow(): void;
  now(): number;
  pushRouteRecent(path: string): void;
  selectHome(): void;
  /** The room check of a folder picked with "Choose another folder". */
  roomCheck(folder: string, size: number | null): Promise<ToastInput | null>;
  /** The receipts' preparation of a retry: its batches, or null after it showed its notice. */
  prepareRetry(
    transferId: string,
    destination: string | null,
    acceptChanged: boolean,
  ): Promise<readonly RetryBatch[] | null>;
}

export interface CopyOrchestrator {
  getState(): CopyState;
  subscribe(listener: () => void): () => void;
  /** Copies the given files, or the staged ones, to the folder; queues them while busy. */
  copyTo(destination: string, files: readonly string[] | undefined, options: HomeCopyOptions): void;
  /** "Choose another folder". */
  pickDestination(options: HomeCopyOptions): Promise<void>;
  openPath(path: string): Promise<void>;
  pause(): void;
  resume(): void;
  cancel(): void;
  retry(): void;
  copyElsewhere(): void;
  dismiss(): void;
  /** Retries the failed files of a recorded copy, into its folder or the one given. */
  retryFailed(
    transferId: string,
    destination?: string | null,
    acceptChanged?: boolean,
  ): Promise<void>;
  /** A toast with the notification sound. */
  notifyToast(toast: ToastInput): void;
  /** A toast without a sound. */
  showToast(toast: ToastInput): void;
  /** Whether a copy runs or is paused, as of the last state observed. */
  isBusy(): boolean;
  /** Home's current choices, for copies that start from outside Home. */
  setHomeChoices(choices: HomeCopyOptions): void;
  homeChoices(): HomeCopyOptions;
  /** Home's choices now hold the stored settings (or their first read failed). */
  markHomeChoicesSeeded(): void;
  /** Resolves once Home's choices hold the stored settings, so that a hand-over at start is
   * copied with the stored defaults instead of the page's own. */
  homeChoicesSeeded(): Promise<void>;
  /** A destination chosen in the quick-route window: starts the copy, or queues it while busy. */
  copyFromQuickRoute(copy: QuickRouteCopy): void;
  /** A hand-over the routing rules sent to a folder: starts the copy, or queues it while busy. */
  copyRoutedHandOver(files: readonly string[], destination: string, source: RouteSource): void;
  /** Acts on the copy's latest state: what turned since the previous one. */
  observe(facts: CopyFacts): void;
  /** A settings read found keep-awake off: a standing request is released. */
  keepAwakeSettingRead(keepAwake: boolean): void;
  /** The window's page ends. */
  dispose(): void;
}

const isEnd = (status: TransferSessionState['status']) =>
  status === 'complete' || status === 'error' || status === 'cancelled';
const isBusy = (status: TransferSessionState['status']) =>
  status === 'running' || status === 'paused';
const ignore = () => {};

function completionQuestion(action: string): string | null {
  const text =
    action === 'sleep'
      ? 'put the computer to sleep'
      : action === 'shutdown'
        ? 'shut down the computer'
        : null;
  return text && `Copy complete. Fenk is set to ${text}.\n\nProceed?`;
}

/** "{n} file{s}" or "{n} item{s}" of the quick route's and the hand-over's toasts. */
function counted(count: number, noun: 'file' | 'item'): string {
  return `${groupDigits(count)} ${noun}${count > 1 ? 's' : ''}`;
}

function actionErrorMessage(refusal: unknown): string | null {
  const message = (refusal as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : null;
}

export function createCopyOrchestrator(deps: OrchestratorDeps): CopyOrchestrator {
  let state: CopyState = {
    copyKey: 0,
    lastSources: [],
    lastDestination: null,
    lastCopyOptions: { symlinkMode: false, privacyGuard: false },
    operation: 'copy',
    receiptsRevision: 0,
    retryingTransferId: null,
  };
  const listeners = new Set<() => void>();
  let previous: CopyFacts | null = null;
  let settings: SessionSettings = {
    keepAwake: false,
    completionAction: 'nothing',
    notificationSounds: true,
  };
  let recordedCopy = -1;
  let keepAwakeRequested = false;
  // The request the unmount released while a copy ran: the view drawn anew (after a render
  // error) finds the copy going on and asks again, at its first look with the setting on.
  let keepAwakeReleasedWhileBusy = false;
  let lastTooltip: string | null = null;
  let copySoundCopy = -1;
  let conflictSoundKey: string | null = null;

  function change(next: Partial<CopyState>): void {
    state = { ...state, ...next };
    for (const listener of [...listeners]) listener();
  }

  const busy = () => isBusy(previous?.session.status ?? 'idle');

  function play(name: SoundName): void {
    if (settings.notificationSounds !== false) deps.playSound(name);
  }

  function notifyToast(toast: ToastInput): void {
    deps.showToast(toast);
    play('notification');
  }

  function startCopy(files: readonly string[], destination: string, options: CopyOptions): void {
    change({
      lastCopyOptions: { ...options },
      operation: options.symlinkMode ? 'link' : 'copy',
      lastSources: [...files],
      lastDestination: destination,
      copyKey: state.copyKey + 1,
    });
    void deps.session.startTransfer([...files], destination, options);
  }

  function copyTo(
    destination: string,
    given: readonly string[] | undefined,
    options: HomeCopyOptions,
  ): void {
    const files = given ?? deps.staging.summary().valid;
    if (files.length === 0) return;
    const copyOptions = { symlinkMode: options.symlinkMode, privacyGuard: options.privacyGuard };
    if (busy()) {
      // The queue shows a size only where it is the whole batch's: never a folder's.
      const staged = deps.staging.summary();
      deps.queue.enqueue({
        files: [...files],
        destination,
        source: null,
        options: copyOptions,
        knownBytes: given || !staged.sizeComplete ? null : staged.knownBytes,
      });
      notifyToast({ title: 'Copy queued', description: 'It starts after the current copy.' });
    } else {
      startCopy(files, destination, copyOptions);
      deps.selectHome();
    }
    deps.staging.clear();
  }

  async function openPath(path: string): Promise<void> {
    try {
      await deps.invoke('open_destination_folder', { path });
    } catch (refusal) {
      notifyToast({ title: "Can't open folder", description: actionErrorMessage(refusal) ?? path });
    }
  }

  async function pickDestination(options: HomeCopyOptions): Promise<void> {
    const chosen = await deps
      .openDialog({ title: 'Choose destination folder', directory: true, multiple: false })
      .catch(() => null);
    const folder = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof folder !== 'string' || folder === '') return;
    const { valid, knownBytes } = deps.staging.summary();
    if (valid.length === 0) {
      await openPath(folder);
      return;
    }
    const toast = await deps.roomCheck(folder, knownBytes);
    if (toast) {
      notifyToast(toast);
      return;
    }
    copyTo(folder, undefined, options);
  }

  let homeChoices: HomeCopyOptions = { symlinkMode: false, privacyGuard: false };
  let markSeeded = () => {};
  const seeded = new Promise<void>((resolve) => (markSeeded = resolve));

  function copyFromQuickRoute({ destination, files, options }: QuickRouteCopy): void {
    if (busy()) {
      deps.queue.enqueue({ files, destination, source: null, options, knownBytes: null });
      notifyToast({
        title: 'Copy queued',
        description: `${counted(files.length, 'file')} will start after the current copy.`,
      });
      return;
    }
    startCopy(files, destination, options);
    deps.selectHome();
    const requested = options.verifiedDelivery === true || (options.workflowId ?? '') !== '';
    deps.showToast({
      title: requested ? 'Copy requested' : 'Copy started',
      description: `${counted(files.length, 'item')} → "${destination}"`,
    });
  }

  function copyRoutedHandOver(
    files: readonly string[],
    destination: string,
    source: RouteSource,
  ): void {
    const options = { ...homeChoices };
    const moved = `${counted(files.length, 'file')} → "${destination}"`;
    if (busy()) {
      deps.queue.enqueue({ files: [...files], destination, source, options, knownBytes: null });
      notifyToast({ title: 'Copy queued', description: `${moved} after the current copy.` });
      return;
    }
    startCopy(files, destination, options);
    deps.selectHome();
    deps.showToast({ title: 'Routing rule applied', description: moved });
  }

  function dismiss(): void {
    deps.invoke('end_vt_authorization').catch(ignore);
    deps.session.reset();
  }

  /** Records a finished copy once: its history entry with the receipt, then the route recents. */
  function recordFinishedCopy(
    outcome: 'copied' | 'error' | 'cancelled',
    copyKey: number,
    finished: FinishedCopy,
  ): void {
    if (copyKey === recordedCopy) return;
    const record = finishedCopyRecord(outcome, finished, deps.now());
    if (!record) return;
    recordedCopy = copyKey;
    deps
      .invoke('append_transfer_history', {
        entry: record.entry,
        nativeTransferId: record.nativeTransferId,
      })
      .then(() => change({ receiptsRevision: state.receiptsRevision + 1 }), ignore);
    deps.pushRouteRecent(record.destination);
  }

  function runRetryBatches(batches: readonly RetryBatch[]): void {
    const wasBusy = busy();
    batches.forEach((batch, index) => {
      if (index === 0 && !wasBusy) {
        change({ lastDestination: batch.destination });
        startCopy(batch.sources, batch.destination, batch.options);
        deps.selectHome();
      } else {
        deps.queue.enqueue({
          files: [...batch.sources],
          destination: batch.destination,
          source: null,
          options: batch.options,
          knownBytes: null,
        });
      }
    });
    const files = batches.reduce((sum, batch) => sum + batch.sources.length, 0);
    const description = `${files} file${files === 1 ? '' : 's'} · only the files that failed`;
    if (wasBusy) notifyToast({ title: 'Retry queued', description });
    else deps.showToast({ title: 'Retrying failed files', description });
  }

  async function retryFailed(
    transferId: string,
    destination: string | null = null,
    acceptChanged = false,
  ): Promise<void> {
    change({ retryingTransferId: transferId });
    const batches = await deps.prepareRetry(transferId, destination, acceptChanged);
    if (!batches || batches.length === 0) {
      // Another retry asked meanwhile keeps its mark.
      if (state.retryingTransferId === transferId) change({ retryingTransferId: null });
      return;
    }
    runRetryBatches(batches);
  }

  function drainQueue(): void {
    void drainCopyQueue({
      queue: deps.queue,
      startCopy: (destination, files, options: QueuedBatchOptions) =>
        startCopy(files, destination, options),
      showHome: deps.selectHome,
      showToast: deps.showToast,
      readRoutingRules: async () => (await loadAppSettings(deps.invoke)).routingRules,
      showQuickRoute: (files, source) => deps.invoke('show_quick_route', { files, source }),
      stageFiles: (files) => void deps.staging.add(files),
      showMainWindow: () => deps.invoke('show_main_window'),
    });
  }

  function setKeepAwake(enabled: boolean): void {
    keepAwakeRequested = enabled;
    deps.invoke('set_keep_awake', { enabled }).catch(ignore);
  }

  function complete(facts: CopyFacts, finished: FinishedCopy, copyKey: number): void {
    play('success');
    deps.showToast(completionToast(facts.figures.totalFiles, facts.conflict.skipped));
    recordFinishedCopy('copied', copyKey, finished);
    const action = facts.settings.completionAction;
    if (action === 'close') {
      deps.closeWindow();
      return;
    }
    const question = completionQuestion(action);
    if (question && deps.confirm(question)) {
      deps.invoke('run_completion_action', { action }).catch(ignore);
    }
  }

  function observe(facts: CopyFacts): void {
    const before = previous;
    previous = facts;
    settings = facts.settings;
    const { session, copyKey } = facts;
    const status = session.status;
    const statusChanged = before?.session.status !== status || before.copyKey !== copyKey;
    const endTurn = isEnd(status) && statusChanged;

    // The finished copy's own state, kept before the queue starts the next copy.
    const finished: FinishedCopy = {
      sources: state.lastSources,
      destination: state.lastDestination,
      options: state.lastCopyOptions,
      session,
      figures: facts.figures,
      skipped: facts.conflict.skipped,
      outcomes: facts.activity.outcomes,
      transferId: facts.activity.transferId,
    };

    const workflow = session.workflowDestination;
    if (workflow && workflow !== state.lastDestination) change({ lastDestination: workflow });

    if (facts.conflict.waiting && session.conflict) {
      const key = conflictKey(session.conflict);
      if (key !== conflictSoundKey) {
        conflictSoundKey = key;
        play('warning');
      }
    }

    if (endTurn) drainQueue();
    if (endTurn && state.retryingTransferId !== null) change({ retryingTransferId: null });

    if (statusChanged || keepAwakeReleasedWhileBusy) {
      if (isBusy(status) && facts.settings.keepAwake && !keepAwakeRequested) setKeepAwake(true);
      else if (!isBusy(status) && keepAwakeRequested) setKeepAwake(false);
      if (keepAwakeRequested || !isBusy(status)) keepAwakeReleasedWhileBusy = false;
    }

    if (endTurn && status === 'complete') complete(facts, finished, copyKey);

    const tooltip = trayTooltip(session, facts.conflict.shown !== null);
    if (tooltip !== lastTooltip) {
      lastTooltip = tooltip;
      deps.invoke('update_tray_tooltip', { text: tooltip }).catch(ignore);
    }

    if (status === 'running' && copyKey !== copySoundCopy) {
      copySoundCopy = copyKey;
      play('copy');
    }

    if (endTurn && status === 'error') {
      play('error');
      deps.showToast({ ...failureToast(session.error), variant: 'destructive' });
      recordFinishedCopy('error', copyKey, finished);
    }

    const detailsArrived =
      status === 'cancelled' &&
      !statusChanged &&
      before?.session.cancelledInfo === null &&
      session.cancelledInfo !== null;
    if ((endTurn && status === 'cancelled') || detailsArrived) {
      notifyToast(cancellationToast(session.cancelledInfo));
      if (session.cancelledInfo) recordFinishedCopy('cancelled', copyKey, finished);
    }
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    copyTo,
    pickDestination,
    openPath,
    pause() {
      deps.session.pauseTransfer().catch(ignore);
      play('pause');
    },
    resume() {
      deps.session.resumeTransfer().catch(ignore);
      play('resume');
    },
    cancel() {
      void deps.session.cancelTransfer();
    },
    retry() {
      const { lastSources, lastDestination, lastCopyOptions } = state;
      const { retryBatchId: _retryBatch, ...options } = lastCopyOptions;
      deps.session.reset();
      if (lastSources.length > 0 && lastDestination)
        startCopy(lastSources, lastDestination, options);
    },
    copyElsewhere() {
      void deps.staging.add(state.lastSources);
      dismiss();
    },
    dismiss,
    retryFailed,
    notifyToast,
    showToast: deps.showToast,
    isBusy: busy,
    setHomeChoices(choices) {
      homeChoices = { symlinkMode: choices.symlinkMode, privacyGuard: choices.privacyGuard };
    },
    homeChoices: () => homeChoices,
    markHomeChoicesSeeded: () => markSeeded(),
    homeChoicesSeeded: () => seeded,
    copyFromQuickRoute,
    copyRoutedHandOver,
    observe,
    keepAwakeSettingRead(keepAwake) {
      if (!keepAwake && keepAwakeRequested) setKeepAwake(false);
    },
    dispose() {
      if (!keepAwakeRequested) return;
      setKeepAwake(false);
      keepAwakeReleasedWhileBusy = busy();
    },
  };
}
