// Engine payloads for the transfer model's tests, with the values a real copy would send.

import type { TransferCardModel } from './transfer-card-model';
import type {
  PlannedFile,
  TransferCancelled,
  TransferComplete,
  TransferConflict,
  TransferError,
  TransferProgress,
  TransferStartedPayload,
} from './transfer-events';

/** `count` planned files of `size` bytes each, named "docs/file-{i}.txt". */
export function plannedFiles(count: number, size = 100): PlannedFile[] {
  return Array.from({ length: count }, (_, index) => ({
    name: `docs/file-${index}.txt`,
    size,
    index,
  }));
}

export function started(overrides: Partial<TransferStartedPayload> = {}): TransferStartedPayload {
  const files = overrides.files ?? plannedFiles(4);
  return {
    transferId: '7',
    totalFiles: files.length,
    totalBytes: files.reduce((sum, file) => sum + file.size, 0),
    skippedSystemFiles: 0,
    completionMode: 'no_flush',
    files,
    ...overrides,
  };
}

export function progress(overrides: Partial<TransferProgress> = {}): TransferProgress {
  return {
    currentFile: 'docs/file-1.txt',
    fileIndex: 1,
    totalFiles: 4,
    bytesCopied: 150,
    bytesAccounted: 150,
    totalBytes: 400,
    speedMbps: 12.5,
    avgSpeedMbps: 10.1,
    activeElapsedSecs: 1.25,
    percent: 37.5,
    ...overrides,
  };
}

export function conflictOn(fileIndex: number, overrides: Partial<TransferConflict> = {}) {
  return {
    transferId: '7',
    conflictToken: String(fileIndex + 1),
    fileName: `docs/file-${fileIndex}.txt`,
    fileIndex,
    srcSize: 100,
    srcModifiedEpoch: 1_700_000_010,
    dstSize: 90,
    dstModifiedEpoch: 1_700_000_000,
    ...overrides,
  } satisfies TransferConflict;
}

export function failure(overrides: Partial<TransferError> = {}): TransferError {
  return {
    file: 'docs/file-2.txt',
    error: 'Read error: The process cannot access the file (os error 32)',
    fileIndex: 2,
    ...overrides,
  };
}

export function cancelled(overrides: Partial<TransferCancelled> = {}): TransferCancelled {
  return {
    filesCompleted: 1,
    totalFiles: 4,
    bytesCopied: 150,
    partialFileCleaned: null,
    ...overrides,
  };
}

export function complete(overrides: Partial<TransferComplete> = {}): TransferComplete {
  return { totalFiles: 4, totalBytes: 400, elapsedSecs: 3.5, avgSpeedMbps: 9.8, ...overrides };
}

/** A card of a copy running at 40 %, two of five files done; `overrides` set the rest. */
export function cardModel(overrides: Partial<TransferCardModel> = {}): TransferCardModel {
  return {
    state: 'running',
    destination: '/media/usb/Backup',
    percent: 40,
    remainingSecs: 10,
    speedMbps: 5,
    avgSpeedMbps: 4,
    elapsedSecs: 3,
    bytesDone: 400,
    totalBytes: 1000,
    filesDone: 2,
    totalFiles: 5,
    activeFileName: 'c.txt',
    files: [],
    conflict: null,
    conflictPending: false,
    error: null,
    cancelled: null,
    skipped: 0,
    operation: 'copy',
    ...overrides,
  };
}
