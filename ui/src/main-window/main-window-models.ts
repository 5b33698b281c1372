// The parts of the main window that live as long as its page: the copy session, the staging list,
// the queue, the docks, the conflict controller, the outcome stream and the copy orchestration.
// They are made once per page, so a view that is drawn again (after an error, say) finds the copy
// where it was.

import { invoke, onWindowFocusChanged, hostWindow, openDialog, tryListen } from '../host/host';
import type { CommandName } from '../host/bridge-names';
import { createReceiptsStore, type ReceiptsStore } from '../history/receipts-store';
import { destinationRoomCheck } from '../home/destination-room-check';
import { createDockStore, type DockStore } from '../home/docks/dock-store';
import { pushRouteRecent } from '../home/docks/route-recents';
import { createStagingList, type StagingList } from '../home/staging/staging-list';
import { createSettingsStore, type SettingsStore } from '../settings/settings-store';
import { updateStoredSettings } from '../settings/stored-settings';
import { showToast } from '../shell/toast-store';
import { playNamedSound } from '../sounds/sounds';
import { createConflictController, type ConflictController } from '../transfer/conflict-controller';
import { createCopyQueue, type CopyQueue } from '../transfer/copy-queue';
import { createOutcomeStream, type OutcomeStream } from '../transfer/outcome-stream';
import { hostTransferBridge } from '../transfer/transfer-bridge';
import { createTransferSession, type TransferSession } from '../transfer/transfer-session';
import { emitWindowEvent } from '../window-events/window-events';
import { createCopyOrchestrator, type CopyOrchestrator } from './copy-orchestrator';
import { createCopyWatch, type CopyWatch } from './copy-watch';
import { createSnapshotSender } from './launcher-snapshot';
import {
  createPresentationController,
  type PresentationController,
} from './presentation-controller';

export interface MainWindowModels {
  session: TransferSession;
  staging: StagingList;
  queue: CopyQueue;
  docks: DockStore;
  conflicts: ConflictController;
  outcomes: OutcomeStream;
  orchestrator: CopyOrchestrator;
  /** Follows the copy's models, acts through the orchestrator and publishes what views show. */
  watch: CopyWatch;
  /** The floating F's snapshot: sent when it changes, and again on request. */
  snapshots: ReturnType<typeof createSnapshotSender>;
  settings: SettingsStore;
  receipts: ReceiptsStore;
  presentation: PresentationController;
  /** Called by the orchestration to show Home; the application sets it. */
  showHome: { current: () => void };
}

const ignore = () => {};

export function createMainWindowModels(): MainWindowModels {
  const session = createTransferSession(hostTransferBridge);
  const staging = createStagingList({
    describePaths: (paths) => invoke('describe_paths', { paths }),
    openDialog,
  });
  const queue = createCopyQueue();
  const docks = createDockStore({
    invoke: (command, args) => invoke(command, args),
    updateSettings: updateStoredSettings,
    onFocusChanged: onWindowFocusChanged,
    setInterval: (run, ms) => setInterval(run, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
  });
  const showHome = { current: ignore };
  const presentation = createPresentationController({
    invoke: (command, args) => invoke(command as CommandName, args),
    listen: (handler) => tryListen('presentation-changed', handler),
    setTimeout: (run, ms) => setTimeout(run, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestFrame: (run) => requestAnimationFrame(run),
    cancelFrame: (handle) => cancelAnimationFrame(handle as number),
    hasFocus: () => document.hasFocus(),
    setRootClass: (compact) => document.documentElement.classList.toggle('fc-mode', compact),
  });
  const receipts = createReceiptsStore((command, args) => invoke(command, args));
  const orchestrator = createCopyOrchestrator({
    session,
    queue,
    staging: {
      summary: () => staging.getSnapshot().summary,
      add: staging.add,
      clear: staging.clear,
    },
    invoke: (command, args) => invoke(command, args),
    openDialog,
    showToast: (toast) => void showToast(toast),
    playSound: playNamedSound,
    // The question shows inside the page: a hidden window shows compact first, so it is seen.
    confirm: (message) => {
      if (presentation.getState().nativeMode === 'hidden') presentation.collapse();
      return window.confirm(message);
    },
    closeWindow: () => void hostWindow.close().catch(ignore),
    now: () => Date.now(),
    pushRouteRecent,
    selectHome: () => showHome.current(),
    roomCheck: (folder, size) => destinationRoomCheck(folder, size, () => invoke('list_volumes')),
    prepareRetry: receipts.prepareRetry,
  });
  const conflicts = createConflictController();
  const outcomes = createOutcomeStream(hostTransferBridge);
  const snapshots = createSnapshotSender((snapshot) =>
    emitWindowEvent('launcher-snapshot', snapshot),
  );
  const watch = createCopyWatch({
    session,
    conflicts,
    outcomes,
    orchestrator,
    onSnapshot: snapshots.offer,
  });
  return {
    session,
    staging,
    queue,
    docks,
    conflicts,
    outcomes,
    orchestrator,
    watch,
    snapshots,
    receipts,
    presentation,
    settings: createSettingsStore({
      invoke: (command, args) => invoke(command, args),
      updateStoredSettings,
      setTimeout: (run, ms) => setTimeout(run, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    }),
    showHome,
  };
}

let pageModels: MainWindowModels | null = null;

/** This page's models, made at first use. */
export function mainWindowModels(): MainWindowModels {
  pageModels ??= createMainWindowModels();
  return pageModels;
}
