// The short lines that sum up a copy: its skipped files, what was not attempted and why it stopped,
// its status word, what GPS removal did and what the safety checks said. Used by the live
// activity, the receipts and the floating F.
import { formatCount, groupDigits } from '../transfer/format-count';
import { failureLine } from '../transfer/failure-explanation';
import type {
  PrivacySummary,
  ReceiptCounts,
  ReceiptGpsOutcome,
  SecuritySummary,
  SkipReasons,
} from './transfer-receipt';

/** A count with en-US digit grouping: 1,234. */
export const groupedCount = (count: number) => groupDigits(count);

export function skipReasonLines(reasons: SkipReasons): string[] {
  const lines: string[] = [];
  if (reasons.macSystemFiles === null) {
    lines.push('Mac system files skipped · count unavailable');
  } else if (reasons.macSystemFiles > 0) {
    lines.push(`Skipped ${formatCount(reasons.macSystemFiles, 'Mac system file')}`);
  }
  if (reasons.userConflict > 0) {
    lines.push(`${groupedCount(reasons.userConflict)} skipped by your conflict choice`);
  }
  if (reasons.other > 0) lines.push(`${groupedCount(reasons.other)} skipped for other reasons`);
  return lines;
}

export function receiptNotes(receipt: {
  skipReasons: SkipReasons;
  notAttempted: number;
  stopReason: string | null;
}): string[] {
  const lines = skipReasonLines(receipt.skipReasons);
  if (receipt.notAttempted > 0) {
    lines.push(
      `${formatCount(receipt.notAttempted, 'file')} not attempted because the copy stopped`,
    );
  }
  if (receipt.stopReason) lines.push(`Stopped: ${failureLine(receipt.stopReason).text}`);
  return lines;
}

export type ReceiptStatusWord =
  'Cancelled' | 'Partly copied' | 'Failed' | 'Nothing copied' | 'Copied';

export function receiptStatusWord(
  counts: Pick<ReceiptCounts, 'copied' | 'failed' | 'cancelled'>,
): ReceiptStatusWord {
  if (counts.cancelled > 0) return 'Cancelled';
  if (counts.failed > 0) return counts.copied > 0 ? 'Partly copied' : 'Failed';
  if (counts.copied === 0) return 'Nothing copied';
  return 'Copied';
}

export function gpsSummaryLine(
  summary: Omit<PrivacySummary, 'noGpsFound'> & { noGpsFound?: number | null | undefined },
): string {
  if (summary.metadataPolicy === 'keep') return 'GPS: kept (removal not requested)';
  if (summary.removedGps === null) return 'GPS: removal requested · per-file results not reported';
  const parts = [
    `removed from ${groupedCount(summary.removedGps)}`,
    `none found in ${groupedCount(summary.noGpsFound ?? 0)}`,
  ];
  if (summary.unsupported) parts.push(`unsupported ${groupedCount(summary.unsupported)}`);
  if (summary.failed) parts.push(`failed ${groupedCount(summary.failed)}`);
  return `GPS: ${parts.join(' · ')}`;
}

const GPS_OUTCOME_LABELS: Record<ReceiptGpsOutcome, string> = {
  removed: 'GPS removed',
  no_gps_found: 'No GPS found',
  unsupported: 'GPS removal unsupported',
  failed: 'GPS removal failed',
};

export const gpsOutcomeLabel = (outcome: ReceiptGpsOutcome): string => GPS_OUTCOME_LABELS[outcome];

const LOCAL_STATUS_WORDS: Record<string, string> = {
  not_run: 'not run',
  checking: 'checking…',
  clear: 'no threat reported',
  warning: 'partly checked',
  blocked: 'threat reported',
  unavailable: 'unavailable',
  error: 'check failed',
  unknown: 'not verified',
};

const REPUTATION_LINES: Record<string, string> = {
  unknown: 'VirusTotal: hash not known',
  no_detections_reported: 'VirusTotal: no detections reported',
  flagged: 'VirusTotal: flagged',
  error: 'VirusTotal: lookup failed',
};

const UPLOAD_LINES: Record<string, string> = {
  awaiting_consent: 'Upload: waiting for your consent',
  declined: 'Upload: declined',
  submitted: 'Upload: sent with your consent',
  error: 'Upload: failed',
};

const own = (table: Record<string, string>, word: string) =>
  Object.hasOwn(table, word) ? table[word] : undefined;

export function securityLines(summary: {
  local: Pick<SecuritySummary['local'], 'status' | 'provider'>;
  reputation: string;
  upload: string;
}): string[] {
  const { status, provider } = summary.local;
  const word = own(LOCAL_STATUS_WORDS, status) ?? LOCAL_STATUS_WORDS.unknown;
  const lines = [`Local AV: ${word}${status === 'clear' && provider ? ` (${provider})` : ''}`];
  const reputation = own(REPUTATION_LINES, summary.reputation);
  if (reputation) lines.push(reputation);
  const upload = own(UPLOAD_LINES, summary.upload);
  if (upload) lines.push(upload);
  return lines;
}

export const retryNotExactNote = (): string =>
  'These failed files cannot be retried exactly from this receipt. Copy them again from their source.';
