// The Home card's and the compact window's models of the copy, each built from one view of the
// copy watch, as the main window shows them.

import { buildCompactModel, type CompactModel } from '../compact/compact-model';
import { buildTransferCardModel, type TransferCardModel } from '../transfer/transfer-card-model';
import type { TransferFigures } from '../transfer/progress-figures';
import type { TransferConflict } from '../transfer/transfer-events';
import type { TransferSessionState } from '../transfer/transfer-session';
import type { CopyView } from './copy-watch';

export function transferCardOf({
  session,
  copy,
  conflict,
  figures,
  activity,
}: CopyView): TransferCardModel | null {
  return buildTransferCardModel({
    session,
    lastDestination: copy.lastDestination ?? '',
    overallPercent: figures.overallPercent,
    timeLeftSecs: figures.timeLeftSecs,
    displayedSpeedMbps: figures.displayedSpeedMbps,
    averageSpeedMbps: figures.averageSpeedMbps,
    shownConflict: conflict.shown,
    conflictPending: conflict.pending,
    skipped: conflict.skipped,
    outcomes: activity.outcomes,
    operation: copy.operation,
  });
}

export interface CompactInputs {
  session: TransferSessionState;
  figures: TransferFigures;
  conflict: { shown: TransferConflict | null; pending: boolean; skipped: number };
  operation: 'copy' | 'link';
  lastDestination: string | null;
}

export function compactInputsOf({ session, copy, conflict, figures }: CopyView): CompactInputs {
  return {
    session,
    figures,
    conflict: { shown: conflict.shown, pending: conflict.pending, skipped: conflict.skipped },
    operation: copy.operation,
    lastDestination: copy.lastDestination,
  };
}

export function compactModelOf({
  session,
  figures,
  conflict,
  operation,
  lastDestination,
}: CompactInputs): CompactModel {
  return buildCompactModel({
    status: session.status,
    operation,
    telemetry: session.telemetry,
    result: session.result,
    skipped: conflict.skipped,
    fileList: session.fileList,
    conflict: conflict.shown,
    waitingConflict: session.conflict,
    conflictPending: conflict.pending,
    error: session.error,
    cancelledInfo: session.cancelledInfo,
    destination: session.workflowDestination ?? lastDestination,
    percent: figures.overallPercent,
    speedMbps: figures.displayedSpeedMbps,
    averageSpeedMbps: figures.averageSpeedMbps,
    remainingSecs: figures.timeLeftSecs,
    elapsedSecs: figures.activeSecs,
  });
}
