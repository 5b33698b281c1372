// The copy engine's transfer events as the pages receive them. Integers are unsigned 64-bit on the
// native side and arrive as JSON numbers; speeds are in units of 1,048,576 bytes per second.

/** One file of the engine's plan; `name` is its path relative to the destination. */
export interface PlannedFile {
  name: string;
  size: number;
  index: number;
}

export interface TransferStartedPayload {
  transferId: string;
  totalFiles: number;
  totalBytes: number;
  /** Null when a left-out system folder could not be counted to its end. */
  skippedSystemFiles: number | null;
  /** "verified" or "no_flush". */
  completionMode: string;
  files: PlannedFile[];
  /** Present only when the copy runs a saved workflow. */
  workflowDestination?: string;
}

export interface TransferProgress {
  currentFile: string;
  fileIndex: number;
  totalFiles: number;
  bytesCopied: number;
  bytesAccounted: number;
  totalBytes: number;
  speedMbps: number;
  avgSpeedMbps: number;
  activeElapsedSecs: number;
  percent: number;
}

export type GpsOutcome = 'unsupported' | 'no_gps_found' | 'removed';

export interface FileOutcome {
  fileIndex: number;
  name: string;
  status: 'copied' | 'skipped';
  gpsOutcome?: GpsOutcome;
  write?: 'flushed' | 'cached';
}

export interface FileOutcomesPayload {
  transferId: string;
  outcomes: FileOutcome[];
}

export interface TransferConflict {
  transferId: string;
  conflictToken: string;
  fileName: string;
  fileIndex: number;
  srcSize: number;
  /** Seconds since 1970 with fractions; 0 for an earlier or unreadable time. */
  srcModifiedEpoch: number;
  dstSize: number;
  dstModifiedEpoch: number;
}

/**
 * A failure: the `transfer-error` payload, or a record the session builds from a refusal of
 * `copy_files` (`file` "", `fileIndex` -1).
 */
export interface TransferError {
  file: string;
  error: string;
  fileIndex: number;
  /** "gps" for a Privacy Guard failure. */
  kind?: string;
}

export interface TransferCancelled {
  filesCompleted: number;
  totalFiles: number;
  bytesCopied: number;
  partialFileCleaned: string | null;
}

export interface TransferComplete {
  totalFiles: number;
  totalBytes: number;
  elapsedSecs: number;
  avgSpeedMbps: number;
}

/** The three answers the engine knows. */
export type ConflictAction = 'overwrite' | 'skip' | 'keep_both';
