// What the Home transfer card shows of the session's copy.

import { baseName } from './base-name';
import { indexFileList } from './file-table-index';
import { outcomeAt, type OutcomeList } from './outcome-list';
import { conflictPosition, filesBeforeFailure } from './progress-figures';
import type { TransferCancelled, TransferConflict } from './transfer-events';
import type { TransferSessionState } from './transfer-session';

export type CardState = 'complete' | 'error' | 'cancelled' | 'conflict' | 'paused' | 'running';
export type CardFileStatus = 'done' | 'skipped' | 'active' | 'pending' | 'error';

export interface CardFileRow {
  name: string;
  status: CardFileStatus;
}

/**
 * Every planned file as a row. A plan may hold tens of thousands of files and the card is rebuilt
 * on every progress event, so rows are made only for the slice a view draws.
 */
export interface CardFileRows {
  readonly length: number;
  slice(start?: number, end?: number): CardFileRow[];
}

export interface TransferCardModel {
  state: CardState;
  destination: string;
  percent: number;
  remainingSecs: number | null;
  speedMbps: number;
  avgSpeedMbps: number;
  elapsedSecs: number;
  bytesDone: number;
  totalBytes: number;
  filesDone: number;
  totalFiles: number;
  activeFileName: string | null;
  files: CardFileRows;
  conflict: TransferConflict | null;
  conflictPending: boolean;
  error: { file: string; message: string; kind: string | null } | null;
  cancelled: TransferCancelled | null;
  skipped: number;
  operation: 'copy' | 'link';
}

export interface CardInputs {
  session: TransferSessionState;
  /** The main window's last destination; "" when none. */
  lastDestination: string;
  /** The figures of the copy, as the main window computed them. */
  overallPercent: number;
  timeLeftSecs: number | null;
  displayedSpeedMbps: number;
  averageSpeedMbps: number;
  /** The conflict the conflict controller shows to the user. */
  shownConflict: TransferConflict | null;
  conflictPending: boolean;
  skipped: number;
  /** The per-file outcomes the engine reported: a file dealt with is copied or skipped. */
  outcomes: OutcomeList;
  operation: 'copy' | 'link';
}

/** Null while no copy has started since the session was created or reset. */
export function buildTransferCardModel(inputs: CardInputs): TransferCardModel | null {
  const { session, shownConflict } = inputs;
  const { status, telemetry, result, fileList, error, cancelledInfo } = session;
  if (status === 'idle') return null;

  const state: CardState =
    status === 'complete' || status === 'error' || status === 'cancelled'
      ? status
      : shownConflict
        ? 'conflict'
        : status;
  const underWay = state === 'running' || state === 'paused' || state === 'conflict';
  // The engine stays before the conflict's file until it goes on; a question answered while the
  // copy was paused shows as paused, and the files before that file are still done.
  const waitingAt =
    state === 'conflict' ? shownConflict : state === 'paused' ? session.conflict : null;
  const position = waitingAt ? conflictPosition(waitingAt, fileList) : null;
  const complete = state === 'complete';

  const totalFiles = result?.totalFiles ?? telemetry?.totalFiles ?? fileList.length;
  const beforeFailure = state === 'error' && error ? filesBeforeFailure(error, totalFiles) : null;
  let filesDone: number;
  if (complete) filesDone = result?.totalFiles ?? fileList.length;
  else if (beforeFailure !== null) filesDone = beforeFailure;
  else if (state === 'cancelled' && cancelledInfo) filesDone = cancelledInfo.filesCompleted;
  else filesDone = Math.max(telemetry?.fileIndex ?? 0, position?.files ?? 0);

  const index = indexFileList(fileList);
  const errorIndex = error ? error.fileIndex : null;
  const activeFile =
    underWay && errorIndex !== filesDone ? index.fileByIndex(filesDone) : undefined;

  const row = (file: (typeof fileList)[number]): CardFileRow => {
    let fileStatus: CardFileStatus = 'pending';
    const skipped = outcomeAt(inputs.outcomes, file.index)?.status === 'skipped';
    if (complete || file.index < filesDone) fileStatus = skipped ? 'skipped' : 'done';
    else if (underWay && file.index === filesDone) fileStatus = 'active';
    if (file.index === errorIndex) fileStatus = 'error';
    return { name: baseName(file.name), status: fileStatus };
  };

  return {
    state,
    destination: inputs.lastDestination,
    percent: complete ? 100 : inputs.overallPercent,
    remainingSecs: inputs.timeLeftSecs,
    speedMbps: inputs.displayedSpeedMbps,
    avgSpeedMbps: result?.avgSpeedMbps ?? inputs.averageSpeedMbps,
    elapsedSecs: result?.elapsedSecs ?? session.elapsedSecs,
    bytesDone: complete
      ? (result?.totalBytes ?? 0)
      : Math.max(telemetry?.bytesAccounted ?? 0, position?.bytes ?? 0),
    totalBytes: result?.totalBytes ?? telemetry?.totalBytes ?? index.totalBytes,
    filesDone,
    totalFiles,
    activeFileName: activeFile ? baseName(activeFile.name) : null,
    files: {
      length: fileList.length,
      slice: (start, end) => fileList.slice(start, end).map(row),
    },
    conflict: shownConflict,
    conflictPending: inputs.conflictPending,
    error: error
      ? {
          file: error.file === '' ? '' : baseName(error.file),
          message: error.error,
          kind: error.kind ?? null,
        }
      : null,
    cancelled: cancelledInfo,
    skipped: inputs.skipped,
    operation: inputs.operation,
  };
}
