// One receipt in the list: its status word and time, destination, counts, facts and buttons; and
// the pieces the detail shares with it.
import { FileText, FolderOpen, RotateCcw } from 'lucide-react';
import { cn } from '../styles/cn';
import {
  gpsSummaryLine,
  groupedCount,
  receiptNotes,
  receiptStatusWord,
  retryNotExactNote,
  securityLines,
  type ReceiptStatusWord,
} from './copy-summary-texts';
import type { ReceiptSummary } from './receipt-records';

export const STATUS_COLOURS: Record<ReceiptStatusWord, string> = {
  Copied: 'text-[var(--f-accent-text)]',
  'Partly copied': 'text-[var(--f-warn)]',
  Failed: 'text-[var(--f-danger)]',
  Cancelled: 'text-[var(--f-text-muted)]',
  'Nothing copied': 'text-[var(--f-text-muted)]',
};

/** The medium date and short time of the finishing time, or "Time unknown". */
export function receiptTime(finishedAt: string): string {
  const time = Date.parse(finishedAt);
  if (Number.isNaN(time)) return 'Time unknown';
  return new Date(time).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}

export function ReceiptFacts({ summary }: { summary: ReceiptSummary }) {
  const lines = [
    ...receiptNotes(summary),
    gpsSummaryLine(summary.privacySummary),
    ...securityLines(summary.securitySummary),
  ];
  return (
    <ul className="mt-1.5 flex flex-col gap-0.5 text-xs text-[var(--f-text-muted)]">
      {lines.map((line, index) => (
        <li key={index} className="break-words">
          {line}
        </li>
      ))}
    </ul>
  );
}

export function RetryButton({
  summary,
  retrying,
  onRetry,
}: {
  summary: ReceiptSummary;
  retrying: boolean;
  onRetry(): void;
}) {
  const failed = summary.counts.failed;
  const label = retrying
    ? 'Retrying…'
    : failed > 0
      ? `Retry ${groupedCount(failed)} failed`
      : 'Retry failed';
  const disabled = failed === 0 || retrying || !summary.canRetryFailed;
  const note = failed > 0 && !summary.canRetryFailed ? retryNotExactNote() : undefined;
  return (
    <button
      type="button"
      data-own-sound=""
      className="f-button"
      disabled={disabled}
      title={note}
      onClick={onRetry}
    >
      <RotateCcw aria-hidden />
      {label}
    </button>
  );
}

export interface ReceiptRowProps {
  summary: ReceiptSummary;
  retrying: boolean;
  onView(transferId: string): void;
  onOpenFolder(transferId: string): void;
  onRetryFailed(transferId: string): void;
}

export function ReceiptRow({
  summary,
  retrying,
  onView,
  onOpenFolder,
  onRetryFailed,
}: ReceiptRowProps) {
  const word = receiptStatusWord(summary.counts);
  const { copied, skipped, failed, cancelled } = summary.counts;
  const counts = [
    `${groupedCount(copied)} copied`,
    `${groupedCount(skipped)} skipped`,
    `${groupedCount(failed)} failed`,
    ...(cancelled > 0 ? [`${groupedCount(cancelled)} cancelled`] : []),
  ];
  return (
    <li className="f-raised-row min-w-0 p-3">
      <div className="flex items-baseline justify-between gap-2">
        <span className={cn('font-semibold', STATUS_COLOURS[word])}>{word}</span>
        <span className="shrink-0 text-xs text-[var(--f-text-muted)]">
          {receiptTime(summary.finishedAt)}
        </span>
      </div>
      <p className="truncate text-xs" title={summary.destination}>
        {summary.destination}
      </p>
      <p className="mt-1 text-xs">{counts.join(' · ')}</p>
      <ReceiptFacts summary={summary} />
      <div className="mt-2 flex flex-wrap gap-2">
        <button type="button" className="f-button" onClick={() => onView(summary.transferId)}>
          <FileText aria-hidden />
          View receipt
        </button>
        <button type="button" className="f-button" onClick={() => onOpenFolder(summary.transferId)}>
          <FolderOpen aria-hidden />
          Open folder
        </button>
        <RetryButton
          summary={summary}
          retrying={retrying}
          onRetry={() => onRetryFailed(summary.transferId)}
        />
      </div>
    </li>
  );
}
