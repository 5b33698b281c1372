// The figures every view of the running copy shows, computed from the engine's raw progress and
// the planned file list. The engine's own `percent` is left to the tray tooltip: the views use
// the overall percent, which also moves while the engine waits on a conflict.

import { indexFileList } from './file-table-index';
import type {
  PlannedFile,
  TransferComplete,
  TransferConflict,
  TransferError,
  TransferProgress,
} from './transfer-events';
import type { TransferSessionState } from './transfer-session';

const BYTES_PER_MB = 1_048_576;

export interface ConflictPosition {
  /** Files before the conflict's file. */
  files: number;
  /** Planned bytes before the conflict's file. */
  bytes: number;
}

export function conflictPosition(
  conflict: TransferConflict | null | undefined,
  files: readonly PlannedFile[],
): ConflictPosition {
  if (!conflict) return { files: 0, bytes: 0 };
  const before = Math.max(0, conflict.fileIndex);
  return {
    files: before,
    bytes: files.length === 0 ? 0 : indexFileList(files).completedBytesBefore(before),
  };
}

/**
 * The files finished before a copy stopped at a failing file: the engine stops at the first file
 * that fails, so every file before it was dealt with, reported by a progress event or not. Null
 * for a failure before any plan (a source missing or unreadable while planning).
 */
export function filesBeforeFailure(error: TransferError, totalFiles: number): number | null {
  return error.fileIndex >= 0 ? Math.min(error.fileIndex, totalFiles) : null;
}

function progressPercent(progress: TransferProgress | null, files: readonly PlannedFile[]): number {
  if (!progress || !(progress.totalFiles > 0)) return 0;
  const total = progress.totalBytes > 0 ? progress.totalBytes : indexFileList(files).totalBytes;
  if (total > 0) return Math.min((Math.max(0, progress.bytesAccounted) / total) * 100, 100);
  return Math.min((progress.fileIndex / progress.totalFiles) * 100, 100);
}

function conflictPercent(
  conflict: TransferConflict | null | undefined,
  files: readonly PlannedFile[],
): number {
  if (!conflict || files.length === 0) return 0;
  const index = indexFileList(files);
  if (index.totalBytes > 0) {
    return Math.min((index.completedBytesBefore(conflict.fileIndex) / index.totalBytes) * 100, 100);
  }
  return (conflict.fileIndex / files.length) * 100;
}

/** 0-100; while the engine waits before a file, at least the share of the bytes before it. */
export function overallPercent(
  completed: boolean,
  progress: TransferProgress | null,
  files: readonly PlannedFile[],
  conflict: TransferConflict | null | undefined,
): number {
  if (completed) return 100;
  return Math.max(progressPercent(progress, files), conflictPercent(conflict, files));
}

export function totalFilesOf(
  progress: TransferProgress | null,
  result: TransferComplete | null,
  files: readonly PlannedFile[],
): number {
  return progress?.totalFiles ?? result?.totalFiles ?? files.length;
}

/** Whole seconds left at a speed in MB/s, or null without a usable speed or a progress. */
export function timeLeftSeconds(
  speedMbps: number,
  progress: TransferProgress | null,
): number | null {
  if (!progress || !Number.isFinite(speedMbps) || speedMbps <= 0) return null;
  const left = (progress.totalBytes - progress.bytesAccounted) / (speedMbps * BYTES_PER_MB);
  return Math.max(0, Math.round(left));
}

export interface TransferFigures {
  displayedSpeedMbps: number;
  averageSpeedMbps: number;
  overallPercent: number;
  totalFiles: number;
  timeLeftSecs: number | null;
  activeSecs: number;
}

/**
 * The main window's figures of the copy. `conflictShown` is whether a conflict is shown to the
 * user; the engine stands still then, so speed and time left must not suggest otherwise.
 */
export function transferFigures(
  session: TransferSessionState,
  conflictShown: boolean,
): TransferFigures {
  const { status, telemetry, result } = session;
  const standingStill =
    status === 'paused' ||
    conflictShown ||
    status === 'error' ||
    status === 'cancelled' ||
    result !== null;
  const displayedSpeedMbps = standingStill ? 0 : (telemetry?.speedMbps ?? 0);
  return {
    displayedSpeedMbps,
    averageSpeedMbps: result?.avgSpeedMbps ?? telemetry?.avgSpeedMbps ?? 0,
    overallPercent: overallPercent(
      status === 'complete',
      telemetry,
      session.fileList,
      session.conflict,
    ),
    totalFiles: totalFilesOf(telemetry, result, session.fileList),
    timeLeftSecs: timeLeftSeconds(displayedSpeedMbps, telemetry),
    activeSecs: session.elapsedSecs,
  };
}
