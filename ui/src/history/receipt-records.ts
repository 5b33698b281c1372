// Receipts read back from the history: the stored receipt of each entry that has a usable one,
// else a summary made from the entry's totals, newest first; and a receipt's rows a page at a time.
import type { HistoryEntry } from './history-entry';
import type {
  PrivacySummary,
  ReceiptCounts,
  ReceiptItem,
  SecuritySummary,
  SkipReasons,
  TransferReceipt,
} from './transfer-receipt';

/** What the receipts list shows of one copy. */
export interface ReceiptSummary {
  transferId: string;
  finishedAt: string;
  destination: string;
  counts: ReceiptCounts;
  skipReasons: SkipReasons;
  privacySummary: PrivacySummary;
  securitySummary: SecuritySummary;
  notAttempted: number;
  stopReason: string | null;
  canRetryFailed: boolean;
  verifiedDelivery?: { transferId: string; complete: boolean } | undefined;
}

export interface ReceiptRecord {
  summary: ReceiptSummary;
  stored: TransferReceipt | null;
}

export interface ReceiptPage {
  summary: TransferReceipt;
  items: ReceiptItem[];
  /** The next row's position as decimal text; null when every row is shown. */
  nextCursor: string | null;
}

export const RECEIPTS_PER_STEP = 5;
export const ROWS_PER_PAGE = 100;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A receipt the list and its detail can draw. Beyond its version and lists, the parts they read
 * must be objects: a receipt damaged in the store (a key lost to a flipped bit) would otherwise
 * stop the whole window as it is drawn, and is listed from its entry's totals instead. */
export function isStoredReceipt(receipt: unknown): receipt is TransferReceipt {
  return (
    isObject(receipt) &&
    receipt.version === 1 &&
    typeof receipt.id === 'number' &&
    Array.isArray(receipt.items) &&
    receipt.items.every(isObject) &&
    Array.isArray(receipt.failed) &&
    Array.isArray(receipt.sources) &&
    isObject(receipt.counts) &&
    isObject(receipt.skipReasons) &&
    isObject(receipt.privacySummary) &&
    isObject(receipt.securitySummary) &&
    isObject(receipt.securitySummary.local)
  );
}

const whole = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.trunc(value)) : 0;

/** The summary of an entry without a usable receipt: what its totals tell. */
export function summaryFromTotals(entry: HistoryEntry): ReceiptSummary {
  const id = whole(entry.id);
  const finished = new Date(whole(entry.timestamp) * 1000);
  const guarded = entry.privacyGuardEnabled === true;
  return {
    transferId: String(id),
    finishedAt: Number.isNaN(finished.getTime()) ? '' : finished.toISOString(),
    destination: typeof entry.destination === 'string' ? entry.destination : '',
    counts: {
      copied: whole(entry.filesCopied),
      skipped: whole(entry.filesSkipped),
      failed: whole(entry.filesErrored),
      cancelled: entry.outcome === 'cancelled' ? 1 : 0,
      total: whole(entry.totalFiles),
    },
    skipReasons: { userConflict: whole(entry.filesSkipped), macSystemFiles: null, other: 0 },
    privacySummary: guarded
      ? {
          metadataPolicy: 'remove_gps',
          removedGps: null,
          noGpsFound: null,
          unsupported: null,
          failed: null,
        }
      : { metadataPolicy: 'keep', removedGps: 0, noGpsFound: 0, unsupported: 0, failed: 0 },
    securitySummary: {
      local: {
        status: 'not_run',
        provider: null,
        reason: 'No local antivirus check was recorded.',
        checkedAt: null,
        evidenceSource: null,
        identityToken: `history-${id}`,
      },
      reputation: 'not_requested',
      upload: 'not_requested',
    },
    notAttempted: 0,
    stopReason: entry.outcome === 'error' ? (entry.errorMessage ?? null) : null,
    canRetryFailed: false,
  };
}

/** One record per entry, newest first; entries of the same time keep the history's order. */
export function readReceiptRecords(history: readonly unknown[]): ReceiptRecord[] {
  const timed = history.filter(isObject).map((raw, order) => {
    const entry = raw as unknown as HistoryEntry;
    if (isStoredReceipt(entry.receipt)) {
      return {
        order,
        time: entry.receipt.id,
        record: { summary: entry.receipt, stored: entry.receipt },
      };
    }
    return {
      order,
      time: whole(entry.timestamp) * 1000,
      record: { summary: summaryFromTotals(entry), stored: null },
    };
  });
  timed.sort((a, b) => b.time - a.time || a.order - b.order);
  return timed.map((t) => t.record);
}

/** The rows from the cursor on, a hundred at most. */
export function pageReceiptItems(receipt: TransferReceipt, cursor?: string | null): ReceiptPage {
  const parsed = cursor === undefined || cursor === null ? 0 : Number.parseInt(cursor, 10);
  const start = Number.isFinite(parsed) && parsed > 0 ? parsed : 0;
  const end = Math.min(start + ROWS_PER_PAGE, receipt.items.length);
  return {
    summary: receipt,
    items: receipt.items.slice(start, end),
    nextCursor: end < receipt.items.length ? String(end) : null,
  };
}

/** The receipts sorted by their finishing time, newest first. */
export function newestFirst(receipts: readonly ReceiptSummary[]): ReceiptSummary[] {
  const time = (r: ReceiptSummary) => {
    const ms = Date.parse(r.finishedAt);
    return Number.isNaN(ms) ? -Infinity : ms;
  };
  return [...receipts].sort((a, b) => time(b) - time(a));
}
