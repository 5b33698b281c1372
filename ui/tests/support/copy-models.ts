// The main window's copy models wired as the window wires them, on a host the test fakes: the
// session, conflicts, outcomes, orchestrator and a started watch, with the sounds, toasts and
// snapshots they give.
import { createCopyOrchestrator } from '../../src/main-window/copy-orchestrator';
import { createCopyWatch } from '../../src/main-window/copy-watch';
import { createSnapshotSender } from '../../src/main-window/launcher-snapshot';
import { DEFAULT_SESSION_SETTINGS } from '../../src/main-window/session-settings';
import { createConflictController } from '../../src/transfer/conflict-controller';
import { createCopyQueue } from '../../src/transfer/copy-queue';
import { createOutcomeStream } from '../../src/transfer/outcome-stream';
import { hostTransferBridge } from '../../src/transfer/transfer-bridge';
import { createTransferSession } from '../../src/transfer/transfer-session';
import type { LauncherSnapshot } from '../../src/window-events/window-events';

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export function startCopyModels(invoke: Invoke) {
  const session = createTransferSession(hostTransferBridge);
  const conflicts = createConflictController();
  const outcomes = createOutcomeStream(hostTransferBridge);
  const queue = createCopyQueue();
  const sounds: string[] = [];
  const toasts: string[] = [];
  const orchestrator = createCopyOrchestrator({
    session,
    queue,
    staging: {
      summary: () => ({ valid: [], knownBytes: 0, sizeComplete: true }),
      add: async () => {},
      clear() {},
    },
    invoke: (command, args = {}) => invoke(command, args),
    openDialog: async () => null,
    showToast: (toast) => void toasts.push(toast.title),
    playSound: (name) => void sounds.push(name),
    confirm: () => false,
    closeWindow() {},
    now: () => 1_700_000_000_000,
    pushRouteRecent() {},
    selectHome() {},
    roomCheck: async () => null,
    prepareRetry: async () => null,
  });
  const sent: LauncherSnapshot[] = [];
  const snapshots = createSnapshotSender((snapshot) => void sent.push(snapshot));
  const watch = createCopyWatch({
    session,
    conflicts,
    outcomes,
    orchestrator,
    onSnapshot: snapshots.offer,
  });
  watch.setSettings(DEFAULT_SESSION_SETTINGS);
  const stop = watch.start();
  return {
    session,
    conflicts,
    outcomes,
    queue,
    orchestrator,
    watch,
    sounds,
    toasts,
    sent,
    snapshots,
    stop,
  };
}
