// What the main window listens to while its application is mounted: hand-overs from the file
// manager, the hotkey's "nothing selected", and the quick-route window's events (a destination
// chosen, "Open in Fenk", the floating F's snapshot requests, controls and retries).

import type { CommandName } from '../host/bridge-names';
import { listen, type Unlisten } from '../host/host';
import {
  launcherControlAction,
  listenWindowEvent,
  readQuickRouteSelected,
  readRetryFailed,
} from '../window-events/window-events';
import type { CopyOrchestrator } from './copy-orchestrator';
import type { HandOver } from './hand-over';

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface MainWindowListenerDeps {
  invoke: Invoke;
  orchestrator: CopyOrchestrator;
  handOver: HandOver;
  /** Sends the current snapshot again. */
  resendSnapshot(): void;
  stageFiles(files: string[]): void;
  selectHome(): void;
}

export const NO_SELECTION_HINT =
  'Select a file or folder in the file manager, then press Alt+C again.';

const ignore = () => {};

/** Starts every listener; answers the way to stop them all. */
export function startMainWindowListeners(deps: MainWindowListenerDeps): Unlisten {
  const { orchestrator } = deps;
  let live = true;

  const stops = [
    listen('send-to-fenk', (payload) => deps.handOver.receive(payload)),
    listen('hotkey-no-selection', (payload) => {
      const message = (payload as { message?: unknown } | null)?.message;
      orchestrator.notifyToast({
        title: 'No files detected',
        description: typeof message === 'string' ? message : NO_SELECTION_HINT,
      });
    }),
    listenWindowEvent('launcher-snapshot-request', () => deps.resendSnapshot()),
    listenWindowEvent('launcher-control', (payload) => {
      const action = launcherControlAction(payload, orchestrator.getState().copyKey);
      if (action) orchestrator[action]();
    }),
    listenWindowEvent('launcher-retry-failed', (payload) => {
      const retry = readRetryFailed(payload);
      if (retry) {
        void orchestrator.retryFailed(
          retry.transferId,
          retry.destinationOverride,
          retry.acceptChanged,
        );
      }
    }),
    listenWindowEvent('quick-route-selected', (payload) => {
      // Home's choices fill in what the picker leaves out: at start, once they hold the stored
      // defaults.
      void orchestrator.homeChoicesSeeded().then(() => {
        if (!live) return;
        const copy = readQuickRouteSelected(payload, orchestrator.homeChoices());
        if (copy) orchestrator.copyFromQuickRoute(copy);
      });
    }),
    listenWindowEvent('quick-route-open-copy', () => {
      deps.invoke('get_pending_route_files').then((files) => {
        if (!live || !Array.isArray(files) || files.length === 0) return;
        deps.stageFiles(files.filter((file): file is string => typeof file === 'string'));
        deps.invoke('show_main_window').catch(ignore);
        deps.selectHome();
      }, ignore);
    }),
  ];
  deps.handOver.claimWaiting();

  return () => {
    live = false;
    deps.handOver.stop();
    for (const stop of stops) stop();
  };
}
