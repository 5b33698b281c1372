// The receipt of one finished copy (version 1): what was copied where, file by file up to a limit,
// why files were skipped or not attempted, what GPS removal did and how the written files were
// committed. It travels inside the history entry; the native side reads its `failed` rows to
// retry failed files.

import { baseName } from '../transfer/base-name';
import type {
  FileOutcome,
  PlannedFile,
  TransferCancelled,
  TransferError,
} from '../transfer/transfer-events';
import { checkReceiptRetry } from './receipt-retry';

export type ReceiptStatus = 'complete' | 'error' | 'cancelled';
export type ReceiptItemStatus = 'copied' | 'skipped' | 'failed' | 'cancelled';
export type ReceiptGpsOutcome = 'removed' | 'no_gps_found' | 'unsupported' | 'failed';

export interface ReceiptOptions {
  symlinkMode: boolean;
  privacyGuard: boolean;
  verifiedDelivery?: true;
  workflowId?: string;
  retryBatchId?: string;
}

export interface ReceiptCounts {
  copied: number;
  skipped: number;
  failed: number;
  cancelled: number;
  total: number | null;
}

export interface SkipReasons {
  userConflict: number;
  macSystemFiles: number | null;
  other: number;
}

export interface PrivacySummary {
  metadataPolicy: 'keep' | 'remove_gps';
  removedGps: number | null;
  noGpsFound: number | null;
  unsupported: number | null;
  failed: number | null;
}

export interface LocalCheck {
  status: string;
  provider: string | null;
  reason: string;
  checkedAt: string | null;
  evidenceSource: string | null;
  identityToken: string;
}

export interface SecuritySummary {
  local: LocalCheck;
  reputation: string;
  upload: string;
}

export interface ReceiptItem {
  fileId: string;
  name: string;
  relativePath: string;
  status: ReceiptItemStatus;
  error: string | null;
  gpsOutcome: ReceiptGpsOutcome | null;
  security: null;
}

export interface ReceiptFailedFile {
  fileId: string;
  relativeOutputPath: string;
  error: string;
}

export interface WriteCounts {
  cached: number;
  flushed: number;
  unreported: number;
}

export interface TransferReceipt {
  version: 1;
  id: number;
  transferId: string;
  finishedAt: string;
  destination: string;
  sources: string[];
  options: ReceiptOptions;
  counts: ReceiptCounts;
  totalsComplete: boolean;
  skipReasons: SkipReasons;
  notAttempted: number;
  stopReason: string | null;
  privacySummary: PrivacySummary;
  securitySummary: SecuritySummary;
  canRetryFailed: boolean;
  items: ReceiptItem[];
  itemsOmitted: number;
  failed: ReceiptFailedFile[];
  completionMode: string | null;
  writes: WriteCounts;
  /** Set only by the native side, for a proven Verified Delivery copy. */
  verifiedDelivery?: { transferId: string; complete: boolean };
}

/** The options a copy was started with, as the main window keeps them. */
export interface CopyOptionsFacts {
  symlinkMode: boolean;
  privacyGuard: boolean;
  verifiedDelivery?: boolean | undefined;
  workflowId?: string | undefined;
  retryBatchId?: string | null | undefined;
}

export interface ReceiptFacts {
  id: number;
  finishedAtMs: number;
  status: ReceiptStatus;
  destination: string;
  sources: readonly string[];
  options: CopyOptionsFacts;
  files: readonly PlannedFile[];
  outcomes: readonly FileOutcome[];
  error: TransferError | null;
  cancelled: TransferCancelled | null;
  systemFilesSkipped: number | null;
  completionMode: string | null;
}

export const MAX_COPIED_ROWS = 200;
export const MAX_OTHER_ROWS = 1000;

const NOT_RUN_REASON = 'No local antivirus check was run for this copy.';

function receiptOptions(options: CopyOptionsFacts): ReceiptOptions {
  const copy: ReceiptOptions = {
    symlinkMode: options.symlinkMode,
    privacyGuard: options.privacyGuard,
  };
  if (options.verifiedDelivery === true) copy.verifiedDelivery = true;
  if (typeof options.workflowId === 'string' && options.workflowId !== '') {
    copy.workflowId = options.workflowId;
  }
  if (typeof options.retryBatchId === 'string') copy.retryBatchId = options.retryBatchId;
  return copy;
}

function filesInIndexOrder(files: readonly PlannedFile[]): readonly PlannedFile[] {
  const ascending = files.every((file, i) => i === 0 || file.index > files[i - 1]!.index);
  return ascending ? files : [...files].sort((a, b) => a.index - b.index);
}

export function buildTransferReceipt(facts: ReceiptFacts): TransferReceipt {
  const { status, error, cancelled, files } = facts;
  const outcomeOf = new Map<number, FileOutcome>();
  for (const outcome of facts.outcomes) outcomeOf.set(outcome.fileIndex, outcome);

  const failingIndex = status === 'error' && error && error.fileIndex >= 0 ? error.fileIndex : null;
  const cancelledIndex = status === 'cancelled' && cancelled ? cancelled.filesCompleted : null;
  const listed = new Set(files.map((file) => file.index));
  const failingFile =
    failingIndex !== null && listed.has(failingIndex) && !outcomeOf.has(failingIndex)
      ? failingIndex
      : null;
  const cancelledFile =
    cancelledIndex !== null && listed.has(cancelledIndex) && !outcomeOf.has(cancelledIndex)
      ? cancelledIndex
      : null;

  const privacyOn = facts.options.privacyGuard;
  const privacy = { removed: 0, no_gps_found: 0, unsupported: 0, failed: 0 };
  const writes: WriteCounts = { cached: 0, flushed: 0, unreported: 0 };
  const items: ReceiptItem[] = [];
  const failed: ReceiptFailedFile[] = [];
  let copied = 0;
  let skipped = 0;
  let otherAttempted = 0;
  let copiedWithoutGps = false;

  for (const file of filesInIndexOrder(files)) {
    const outcome = outcomeOf.get(file.index);
    let result: ReceiptItemStatus | null = outcome?.status ?? null;
    if (!outcome && file.index === failingFile) result = 'failed';
    if (!outcome && file.index === cancelledFile) result = 'cancelled';
    if (result === null) continue;

    const rowError = result === 'failed' ? (error?.error ?? null) : null;
    const gps: ReceiptGpsOutcome | null =
      outcome?.gpsOutcome ?? (result === 'failed' && error?.kind === 'gps' ? 'failed' : null);
    if (gps !== null) privacy[gps] += 1;

    let row = false;
    if (result === 'copied') {
      row = copied < MAX_COPIED_ROWS;
      copied += 1;
      if (gps === null) copiedWithoutGps = true;
      const write = outcome?.write;
      if (write === 'cached' || write === 'flushed') writes[write] += 1;
      else writes.unreported += 1;
    } else {
      row = otherAttempted < MAX_OTHER_ROWS;
      otherAttempted += 1;
      if (result === 'skipped') skipped += 1;
      if (result === 'failed') {
        failed.push({
          fileId: String(file.index),
          relativeOutputPath: file.name,
          error: rowError ?? 'Copy failed',
        });
      }
    }
    if (row) {
      items.push({
        fileId: String(file.index),
        name: baseName(file.name),
        relativePath: file.name,
        status: result,
        error: rowError,
        gpsOutcome: gps,
        security: null,
      });
    }
  }

  const attempted = copied + otherAttempted;
  const systemSkipped = facts.systemFilesSkipped;
  const total = files.length + (systemSkipped ?? 0);
  const perFileGpsMissing = copied > 0 && copiedWithoutGps;
  const transferId = String(facts.id);

  const receipt: TransferReceipt = {
    version: 1,
    id: facts.id,
    transferId,
    finishedAt: new Date(facts.finishedAtMs).toISOString(),
    destination: facts.destination,
    sources: [...facts.sources],
    options: receiptOptions(facts.options),
    counts: {
      copied,
      skipped: skipped + (systemSkipped ?? 0),
      failed: failingFile !== null ? 1 : 0,
      cancelled: cancelledFile !== null ? 1 : 0,
      total: total === 0 ? null : total,
    },
    totalsComplete: systemSkipped !== null && files.length >= 1,
    skipReasons: { userConflict: skipped, macSystemFiles: systemSkipped, other: 0 },
    notAttempted: Math.max(0, files.length - attempted),
    stopReason:
      status === 'error' && failingFile === null ? error?.error || 'The copy stopped.' : null,
    privacySummary: !privacyOn
      ? { metadataPolicy: 'keep', removedGps: 0, noGpsFound: 0, unsupported: 0, failed: 0 }
      : perFileGpsMissing
        ? {
            metadataPolicy: 'remove_gps',
            removedGps: null,
            noGpsFound: null,
            unsupported: null,
            failed: null,
          }
        : {
            metadataPolicy: 'remove_gps',
            removedGps: privacy.removed,
            noGpsFound: privacy.no_gps_found,
            unsupported: privacy.unsupported,
            failed: privacy.failed,
          },
    securitySummary: {
      local: {
        status: 'not_run',
        provider: null,
        reason: NOT_RUN_REASON,
        checkedAt: null,
        evidenceSource: null,
        identityToken: `receipt-${transferId}`,
      },
      reputation: 'not_requested',
      upload: 'not_requested',
    },
    canRetryFailed: false,
    items,
    itemsOmitted: attempted - items.length,
    failed,
    completionMode: facts.completionMode,
    writes,
  };
  receipt.canRetryFailed = checkReceiptRetry(receipt);
  return receipt;
}
