// The history entry and receipt of a copy that has just ended, built from the main window's state
// as it stood when the copy's status turned.

import {
  buildHistoryEntry,
  type HistoryEntry,
  type HistoryOutcome,
} from '../history/history-entry';
import { buildTransferReceipt, type CopyOptionsFacts } from '../history/transfer-receipt';
import { outcomeStats } from '../transfer/outcome-list';
import type { FileOutcome } from '../transfer/transfer-events';
import type { TransferFigures } from '../transfer/progress-figures';
import type { TransferSessionState } from '../transfer/transfer-session';

export interface FinishedCopy {
  sources: readonly string[];
  destination: string | null;
  options: CopyOptionsFacts;
  session: TransferSessionState;
  figures: TransferFigures;
  /** Conflicts of this copy answered "skip". */
  skipped: number;
  outcomes: readonly FileOutcome[];
  /** The engine's transfer id, when it was a valid one. */
  transferId: string | null;
}

export interface FinishedCopyRecord {
  destination: string;
  entry: HistoryEntry;
  nativeTransferId: string | null;
}

function filesCompleted(
  outcome: HistoryOutcome,
  session: TransferSessionState,
  totalFiles: number,
): number {
  if (outcome === 'cancelled') return session.cancelledInfo?.filesCompleted ?? 0;
  // A source that could not be planned (missing or unreadable) fails before any plan, with the
  // count planned so far as its index: no more files were copied than the copy knew of.
  if (outcome === 'error' && session.error && session.error.fileIndex >= 0) {
    return Math.min(session.error.fileIndex, totalFiles);
  }
  return session.telemetry?.fileIndex ?? 0;
}

/**
 * A cancel can overtake the answer to the question it interrupted: the engine then drops the
 * answer and the file is not skipped. A cancelled copy counts no more skips than the engine made.
 */
function skippedOf(outcome: HistoryOutcome, copy: FinishedCopy): number {
  if (outcome !== 'cancelled') return copy.skipped;
  return Math.min(copy.skipped, outcomeStats(copy.outcomes).skippedCount);
}

function bytesOf(outcome: HistoryOutcome, session: TransferSessionState): number {
  const { result, telemetry, cancelledInfo } = session;
  if (outcome === 'copied') return result?.totalBytes ?? telemetry?.totalBytes ?? 0;
  if (outcome === 'cancelled') return cancelledInfo?.bytesCopied ?? telemetry?.bytesCopied ?? 0;
  return telemetry?.bytesCopied ?? 0;
}

/** Null when the copy has no destination to record. */
export function finishedCopyRecord(
  outcome: HistoryOutcome,
  copy: FinishedCopy,
  nowMs: number,
): FinishedCopyRecord | null {
  const { session } = copy;
  const destination = session.workflowDestination ?? copy.destination;
  if (!destination) return null;
  const receipt = buildTransferReceipt({
    id: nowMs,
    finishedAtMs: nowMs,
    status: outcome === 'copied' ? 'complete' : outcome,
    destination,
    sources: copy.sources,
    options: copy.options,
    files: session.fileList,
    outcomes: copy.outcomes,
    error: session.error,
    cancelled: session.cancelledInfo,
    systemFilesSkipped: session.skippedSystemFiles,
    completionMode: session.completionMode,
  });
  const entry = buildHistoryEntry({
    outcome,
    sources: copy.sources,
    destination,
    totalFiles: copy.figures.totalFiles,
    filesCompleted: filesCompleted(outcome, session, copy.figures.totalFiles),
    skipped: skippedOf(outcome, copy),
    totalBytes: bytesOf(outcome, session),
    elapsedSecs: copy.figures.activeSecs,
    avgSpeedMbps: copy.figures.averageSpeedMbps,
    privacyGuard: copy.options.privacyGuard,
    errorMessage: session.error?.error ?? null,
    nowMs,
  });
  return { destination, entry: { ...entry, receipt }, nativeTransferId: copy.transferId };
}
