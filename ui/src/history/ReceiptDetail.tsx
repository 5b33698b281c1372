// The receipt shown below the list: its rows a hundred at a time, its facts and its buttons.
import { CircleCheck, CircleMinus, CircleOff, CircleX, Download, FolderOpen } from 'lucide-react';
import { cn } from '../styles/cn';
import { failureLine } from '../transfer/failure-explanation';
import { gpsOutcomeLabel, receiptStatusWord } from './copy-summary-texts';
import type { ReceiptPage } from './receipt-records';
import { ReceiptFacts, RetryButton, STATUS_COLOURS } from './ReceiptRow';
import { TechnicalDetails } from './TechnicalDetails';
import type { ReceiptItem, TransferReceipt } from './transfer-receipt';

const ROW_STATUS = {
  copied: { label: 'Copied', icon: CircleCheck },
  skipped: { label: 'Skipped', icon: CircleMinus },
  failed: { label: 'Failed', icon: CircleX },
  cancelled: { label: 'Cancelled', icon: CircleOff },
} as const;

export const GENERIC_FAILURE = 'Copy failed';

/** A failed row's error: its own text, else the receipt's record of that file, else the copy's
 * stop reason, else the generic sentence; never empty. */
export function failedRowError(item: ReceiptItem, receipt: TransferReceipt): string {
  const own = item.error?.trim();
  if (own) return own;
  const recorded = receipt.failed.find((row) => row.fileId === item.fileId)?.error?.trim();
  if (recorded) return recorded;
  return receipt.stopReason?.trim() || GENERIC_FAILURE;
}

export interface ReceiptDetailProps {
  page: ReceiptPage;
  onClose(): void;
  onLoadMoreItems(transferId: string, cursor: string): void;
  onOpenFolder(transferId: string): void;
  onExportVerified(engineTransferId: string): void;
  onRetryFailed(transferId: string): void;
}

export function ReceiptDetail({
  page,
  onClose,
  onLoadMoreItems,
  onOpenFolder,
  onExportVerified,
  onRetryFailed,
}: ReceiptDetailProps) {
  const receipt = page.summary;
  const word = receiptStatusWord(receipt.counts);
  const verified = receipt.verifiedDelivery;
  return (
    <section
      aria-label="Receipt details"
      className="mt-4 min-w-0 border-t border-[color-mix(in_srgb,var(--f-rim)_30%,transparent)] pt-4"
    >
      <div className="flex items-baseline justify-between gap-2">
        <h3 className="min-w-0 truncate font-semibold" title={receipt.destination}>
          <span className={STATUS_COLOURS[word]}>{word}</span> · {receipt.destination}
        </h3>
        <button type="button" className="f-link shrink-0 text-xs" onClick={onClose}>
          Close receipt
        </button>
      </div>
      {verified && (
        <p className={cn('mt-1 text-xs', !verified.complete && 'text-[var(--f-text-muted)]')}>
          {verified.complete ? 'Verified Delivery' : 'Verification incomplete'}
        </p>
      )}
      <ul aria-label="Files" className="mt-2 flex flex-col gap-1.5">
        {page.items.map((item) => {
          const status = ROW_STATUS[item.status] ?? ROW_STATUS.failed;
          const Icon = status.icon;
          const error = item.status === 'failed' ? failedRowError(item, receipt) : item.error;
          const line = error ? failureLine(error, item.name) : null;
          return (
            <li key={item.fileId} className="min-w-0 text-xs">
              <div className="flex items-center justify-between gap-2">
                <span className="min-w-0 truncate" title={item.relativePath}>
                  {item.name}
                </span>
                <span className="flex shrink-0 items-center gap-1 text-[var(--f-text-muted)]">
                  <Icon aria-hidden className="size-3" />
                  {status.label}
                </span>
              </div>
              {line && (
                <div>
                  <p className="break-words text-[var(--f-danger)]">{line.text}</p>
                  {line.technicalDetail && <TechnicalDetails detail={line.technicalDetail} />}
                </div>
              )}
              {item.gpsOutcome && (
                <p className="text-[var(--f-text-muted)]">{gpsOutcomeLabel(item.gpsOutcome)}</p>
              )}
            </li>
          );
        })}
      </ul>
      {page.nextCursor && (
        <button
          type="button"
          className="f-link mt-2 text-xs"
          onClick={() => onLoadMoreItems(receipt.transferId, page.nextCursor!)}
        >
          Show more files
        </button>
      )}
      <ReceiptFacts summary={receipt} />
      <div className="mt-2 flex flex-wrap gap-2">
        {verified?.complete && (
          <button
            type="button"
            className="f-button"
            onClick={() => onExportVerified(verified.transferId)}
          >
            <Download aria-hidden />
            Export verified receipt
          </button>
        )}
        <button type="button" className="f-button" onClick={() => onOpenFolder(receipt.transferId)}>
          <FolderOpen aria-hidden />
          Open folder
        </button>
        <RetryButton
          summary={receipt}
          retrying={false}
          onRetry={() => onRetryFailed(receipt.transferId)}
        />
      </div>
    </section>
  );
}
