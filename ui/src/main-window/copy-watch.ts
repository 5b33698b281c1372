// Follows the main window's copy through its models — the session, the conflict controller, the
// outcome stream and the orchestration's own state — and acts on their changes, never on renders:
// each change is turned into the facts of the copy once, handed to the orchestration (which acts
// on transitions: a copy started, ended, a conflict shown) and published for the views and the
// floating F's snapshot.
//
// Acting can change a model again (the queue starts its next copy at an end, an automatic
// conflict answer is sent). Such a change is taken up after the current pass, so every step of
// one pass sees the state as it stood when the change arrived.

import type { ActivityModel } from '../transfer/activity-model';
import type { ConflictController, ConflictOutputs } from '../transfer/conflict-controller';
import type { ConflictPolicy } from '../transfer/conflict-policy';
import type { OutcomeStream } from '../transfer/outcome-stream';
import { transferFigures, type TransferFigures } from '../transfer/progress-figures';
import type { ConflictAction } from '../transfer/transfer-events';
import type { TransferSession, TransferSessionState } from '../transfer/transfer-session';
import type { LauncherSnapshot } from '../window-events/window-events';
import type { CopyOrchestrator, CopyState } from './copy-orchestrator';
import { buildLauncherSnapshot } from './launcher-snapshot';
import { DEFAULT_SESSION_SETTINGS, type SessionSettings } from './session-settings';

/** Everything the views show of the copy, from one pass. */
export interface CopyView {
  session: TransferSessionState;
  copy: CopyState;
  conflict: ConflictOutputs;
  figures: TransferFigures;
  activity: ActivityModel;
  snapshot: LauncherSnapshot;
}

export interface CopyWatchDeps {
  session: TransferSession;
  conflicts: ConflictController;
  outcomes: OutcomeStream;
  orchestrator: CopyOrchestrator;
  /** Told of every published snapshot; sends it on when it changed. */
  onSnapshot(snapshot: LauncherSnapshot): void;
}

export interface CopyWatch {
  getView(): CopyView;
  subscribe(listener: () => void): () => void;
  /** Home's conflict choice, read whenever a conflict arrives. */
  setPolicy(policy: ConflictPolicy): void;
  setSettings(settings: SessionSettings): void;
  /** Starts following the models; answers the way to stop. */
  start(): () => void;
}

/**
 * The engine takes the answer to a paused copy's question but goes on only once the copy resumes,
 * so the answered question would stand locked with no way on: until then the copy shows as paused,
 * with its Resume. A refused answer takes the pending mark back and the question shows again.
 */
function besidePause(status: TransferSessionState['status'], outputs: ConflictOutputs) {
  if (status !== 'paused' || !outputs.shown || !outputs.pending) return outputs;
  return { ...outputs, shown: null, pending: false };
}

export function createCopyWatch(deps: CopyWatchDeps): CopyWatch {
  const { session, conflicts, outcomes, orchestrator } = deps;
  let policy: ConflictPolicy = 'ask';
  let settings = DEFAULT_SESSION_SETTINGS;
  let passing = false;
  let again = false;
  const listeners = new Set<() => void>();
  let view: CopyView;

  const resolve = (transferId: string, token: string, action: ConflictAction) =>
    session.resolveConflict(transferId, token, action);

  function build(observe: boolean): CopyView {
    const state = session.getState();
    const { copyKey } = orchestrator.getState();
    const inputs = { conflict: state.conflict, policy, resolve, copyKey };
    if (observe) conflicts.sync(inputs);
    const conflict = besidePause(state.status, conflicts.outputs(inputs));
    const figures = transferFigures(state, conflict.shown !== null);
    const activity = outcomes.update({
      copyKey,
      status: state.status,
      files: state.fileList,
      telemetry: state.telemetry,
      result: state.result,
      error: state.error,
      conflict: conflict.shown,
      systemFilesSkipped: state.skippedSystemFiles,
    });
    if (observe) {
      orchestrator.observe({
        session: state,
        copyKey,
        conflict: { waiting: conflict.waiting, shown: conflict.shown, skipped: conflict.skipped },
        figures,
        // The record names the engine's copy only when the engine announced this copy.
        activity: { outcomes: activity.outcomes, transferId: outcomes.currentCopyTransferId() },
        settings,
      });
    }
    const copy = orchestrator.getState();
    return {
      session: state,
      copy,
      conflict,
      figures,
      activity,
      snapshot: buildLauncherSnapshot({
        copyKey: copy.copyKey,
        session: state,
        shownConflict: conflict.shown,
        lastDestination: copy.lastDestination,
        overallPercent: figures.overallPercent,
        activity,
        receiptsRevision: copy.receiptsRevision,
        retryingTransferId: copy.retryingTransferId,
      }),
    };
  }

  function publish(next: CopyView): void {
    view = next;
    deps.onSnapshot(next.snapshot);
    for (const listener of [...listeners]) listener();
  }

  /** One pass per change; a change made while a pass runs is taken up right after it. */
  function pass(observe = true): void {
    if (passing) {
      again ||= observe;
      return;
    }
    passing = true;
    try {
      do {
        again = false;
        publish(build(observe));
        observe = true;
      } while (again);
    } finally {
      passing = false;
    }
  }

  // The orchestration's own state (a copy key raised, a history entry appended) is shown, not
  // acted on, and shown once the step that changed it is over: a start raises the key and then
  // turns the session, and both are seen together.
  let showing = false;
  const show = () => {
    if (showing) return;
    showing = true;
    queueMicrotask(() => {
      showing = false;
      pass(false);
    });
  };

  view = build(false);

  return {
    getView: () => view,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    setPolicy(next) {
      if (next === policy) return;
      policy = next;
      pass();
    },
    setSettings(next) {
      if (next === settings) return;
      settings = next;
      // The orchestration plays sounds outside a pass too (pause, resume, toasts): hand it the
      // settings now, not at the copy's next change.
      pass();
    },
    start() {
      const stops = [
        session.subscribe(() => pass()),
        conflicts.subscribe(() => pass()),
        outcomes.subscribe(() => pass()),
        orchestrator.subscribe(show),
      ];
      pass();
      return () => {
        for (const stop of stops) stop();
      };
    },
  };
}
