// What the running copy is doing and has done, for the live activity panel, the floating F's
// snapshot and the history entry written at the end.

import { indexFileList } from './file-table-index';
import { hasOutcome, outcomeStats, type OutcomeList } from './outcome-list';
import { timeLeftSeconds } from './progress-figures';
import type { SpeedSample } from './speed-samples';
import type {
  FileOutcome,
  PlannedFile,
  TransferComplete,
  TransferConflict,
  TransferError,
  TransferProgress,
} from './transfer-events';
import type { TransferStatus } from './transfer-session';

export type ActivityPhase =
  'complete' | 'error' | 'cancelled' | 'conflict' | 'paused' | 'copying' | 'idle';

export type Connection = 'reconnecting' | 'connected' | 'unavailable';

export interface ActivityRow {
  /** The file's plan index as decimal text. */
  fileId: string;
  name: string;
  relativePath: string;
  status: 'copied' | 'skipped' | 'failed' | 'cancelled' | 'copying';
  percent: number | null;
  error: string | null;
}

export interface ActivityModel {
  transferId: string | null;
  phase: ActivityPhase;
  active: ActivityRow | null;
  recent: readonly ActivityRow[];
  counts: {
    copied: number;
    skipped: number;
    failed: number;
    cancelled: number;
    total: number | null;
  };
  samples: readonly SpeedSample[];
  currentMBps: number | null;
  activeElapsedSeconds: number | null;
  averageMBps: number | null;
  peakMBps: number | null;
  /** The counts cover every file, the left-out system files included. */
  totalsComplete: boolean;
  skipReasons: { userConflict: number; macSystemFiles: number | null; other: number };
  remainingSeconds: number | null;
  connection: Connection;
  outcomes: OutcomeList;
}

/** What the session and the main window tell the activity on every change. */
export interface ActivityInputs {
  copyKey: number;
  status: TransferStatus;
  files: readonly PlannedFile[];
  telemetry: TransferProgress | null;
  result: TransferComplete | null;
  error: TransferError | null;
  /** The conflict shown to the user. */
  conflict: TransferConflict | null;
  systemFilesSkipped: number | null;
}

const RECENT_ROWS = 50;

function phaseOf(status: TransferStatus, conflict: TransferConflict | null): ActivityPhase {
  if (status === 'complete' || status === 'error' || status === 'cancelled') return status;
  if (conflict) return 'conflict';
  if (status === 'paused') return 'paused';
  return status === 'running' ? 'copying' : 'idle';
}

function outcomeRow(outcome: FileOutcome): ActivityRow {
  return {
    fileId: String(outcome.fileIndex),
    name: outcome.name,
    relativePath: outcome.name,
    status: outcome.status,
    percent: outcome.status === 'copied' ? 100 : null,
    error: null,
  };
}

export function buildActivityModel(
  inputs: ActivityInputs,
  outcomes: OutcomeList,
  samples: readonly SpeedSample[],
  peak: number | null,
): ActivityModel {
  const { status, files, telemetry, result, error, systemFilesSkipped } = inputs;
  const phase = phaseOf(status, inputs.conflict);
  const index = indexFileList(files);
  const stats = outcomeStats(outcomes);

  const failedIndex = error && error.fileIndex >= 0 ? error.fileIndex : null;
  const cancelledIndex = status === 'cancelled' && telemetry ? telemetry.fileIndex : null;
  const failedWithoutOutcome = failedIndex !== null && !hasOutcome(outcomes, failedIndex);
  // A file that failed and was then cancelled is shown once, as failed.
  const cancelledWithoutOutcome =
    cancelledIndex !== null &&
    cancelledIndex !== failedIndex &&
    !hasOutcome(outcomes, cancelledIndex);

  const rows = outcomes.slice(-RECENT_ROWS).map(outcomeRow);
  if (failedWithoutOutcome && error) {
    rows.push({
      fileId: String(failedIndex),
      name: error.file,
      relativePath: error.file,
      status: 'failed',
      percent: null,
      error: error.error,
    });
  }
  const cancelledFile = cancelledWithoutOutcome ? index.fileByIndex(cancelledIndex) : undefined;
  if (cancelledFile) {
    rows.push({
      fileId: String(cancelledIndex),
      name: cancelledFile.name,
      relativePath: cancelledFile.name,
      status: 'cancelled',
      percent: null,
      error: null,
    });
  }
  rows.sort((a, b) => Number(a.fileId) - Number(b.fileId));
  const recent = rows.slice(-RECENT_ROWS);

  let active: ActivityRow | null = null;
  if ((phase === 'copying' || phase === 'paused' || phase === 'conflict') && telemetry) {
    const file = index.fileByIndex(telemetry.fileIndex);
    if (file && !hasOutcome(outcomes, file.index)) {
      const done = telemetry.bytesAccounted - index.completedBytesBefore(file.index);
      active = {
        fileId: String(file.index),
        name: file.name,
        relativePath: file.name,
        status: 'copying',
        percent: file.size === 0 ? 0 : Math.min(100, Math.max(0, (done / file.size) * 100)),
        error: null,
      };
    }
  }

  const systemKnown = systemFilesSkipped !== null;
  const planned = files.length + (systemFilesSkipped ?? 0);

  const standingStill = phase !== 'copying' && phase !== 'idle';
  const currentMBps = standingStill
    ? 0
    : telemetry && telemetry.bytesCopied > 0
      ? (telemetry.speedMbps ?? 0)
      : null;

  const average = result?.avgSpeedMbps ?? telemetry?.avgSpeedMbps ?? null;
  const samplePeak = samples.length
    ? Math.max(...samples.map((sample) => sample.megabytesPerSecond))
    : null;

  return {
    transferId: null,
    phase,
    active,
    recent,
    counts: {
      copied: stats.copiedCount,
      skipped: stats.skippedCount + (systemFilesSkipped ?? 0),
      failed: failedWithoutOutcome ? 1 : 0,
      cancelled: cancelledWithoutOutcome ? 1 : 0,
      total: planned === 0 ? null : planned,
    },
    samples,
    currentMBps,
    activeElapsedSeconds: result?.elapsedSecs ?? telemetry?.activeElapsedSecs ?? null,
    averageMBps: average,
    peakMBps: peakOf(peak ?? samplePeak, average),
    totalsComplete: files.length >= 1 && systemKnown,
    skipReasons: {
      userConflict: stats.skippedCount,
      macSystemFiles: systemFilesSkipped,
      other: 0,
    },
    remainingSeconds:
      telemetry && currentMBps !== null ? timeLeftSeconds(currentMBps, telemetry) : null,
    connection: 'connected',
    outcomes,
  };
}

/**
 * The peak shown beside the average: the samples are the engine's smoothed speed, which can stay
 * below the copy's overall average (a short copy, a burst between two samples). The fastest the
 * copy went is at least its average, so the peak never reads lower.
 */
function peakOf(sampled: number | null, average: number | null): number | null {
  if (sampled === null) return average !== null && average > 0 ? average : null;
  return average !== null && average > sampled ? average : sampled;
}
