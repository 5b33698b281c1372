// The main window's copy as the floating F mirrors it, built from the same facts the main window
// shows, and sent whenever its JSON text changes.

import type { ActivityModel } from '../transfer/activity-model';
import { explainFailure } from '../transfer/failure-explanation';
import type { TransferConflict } from '../transfer/transfer-events';
import type { TransferSessionState } from '../transfer/transfer-session';
import type { LauncherSnapshot, LauncherStatus } from '../window-events/window-events';

export interface SnapshotFacts {
  copyKey: number;
  session: Pick<TransferSessionState, 'status' | 'error'>;
  /** The conflict shown to the user; one the policy answers is not. */
  shownConflict: TransferConflict | null;
  lastDestination: string | null;
  overallPercent: number;
  activity: ActivityModel;
  receiptsRevision: number;
}

function statusOf({ session, shownConflict }: SnapshotFacts): LauncherStatus {
  const { status } = session;
  if ((status === 'running' || status === 'paused') && shownConflict) return 'conflict';
  return status;
}

export function buildLauncherSnapshot(facts: SnapshotFacts): LauncherSnapshot {
  const idle = facts.session.status === 'idle';
  const { outcomes: _outcomes, ...activity } = facts.activity;
  const { error } = facts.session;
  const explained = facts.session.status === 'error' && error ? explainFailure(error) : null;
  return {
    copyKey: facts.copyKey,
    status: statusOf(facts),
    destination: facts.lastDestination,
    percent: idle ? null : facts.overallPercent,
    copiedCount: idle ? null : facts.activity.counts.copied,
    activity,
    receiptsRevision: facts.receiptsRevision,
    failure: explained && {
      kind: explained.kind,
      title: explained.title,
      message: explained.message,
      nextStep: explained.nextStep,
    },
  };
}

/** Sends a snapshot only when its JSON text differs from the last one sent, or when asked to. */
export function createSnapshotSender(send: (snapshot: LauncherSnapshot) => void) {
  let lastText: string | null = null;
  let last: LauncherSnapshot | null = null;
  return {
    offer(snapshot: LauncherSnapshot): void {
      const text = JSON.stringify(snapshot);
      last = snapshot;
      if (text === lastText) return;
      lastText = text;
      send(snapshot);
    },
    /** A request: the current snapshot again, changed or not. */
    resend(): void {
      if (last) send(last);
    },
  };
}
