// The receipts of finished copies: the panel's notice, the list five at a time and the receipt
// shown in detail. It draws what it is given; the store and the window decide what happens.
import { TechnicalDetails } from './TechnicalDetails';
import type { ReceiptPage, ReceiptSummary } from './receipt-records';
import { newestFirst } from './receipt-records';
import type { ReceiptNotice } from './receipts-store';
import { ReceiptDetail } from './ReceiptDetail';
import { ReceiptRow } from './ReceiptRow';

export interface ReceiptsPanelProps {
  receipts: readonly ReceiptSummary[];
  selected: ReceiptPage | null;
  loading: boolean;
  error: ReceiptNotice | null;
  retryingTransferId: string | null;
  hasMore: boolean;
  onView(transferId: string): void;
  onCloseDetail(): void;
  onLoadMore(): void;
  onLoadMoreItems(transferId: string, cursor: string): void;
  onOpenFolder(transferId: string): void;
  onExportVerified(engineTransferId: string): void;
  onRetryFailed(transferId: string, destination?: string | null, acceptChanged?: boolean): void;
  onChooseDestination(transferId: string): void;
}

function NoticeBox({
  notice,
  onRetryFailed,
  onChooseDestination,
}: {
  notice: ReceiptNotice;
  onRetryFailed: ReceiptsPanelProps['onRetryFailed'];
  onChooseDestination: ReceiptsPanelProps['onChooseDestination'];
}) {
  const id = notice.transferId;
  const hasButton =
    id !== null &&
    notice.actionLabel !== null &&
    (notice.action === 'retry_failed' || notice.action === 'choose_destination');
  return (
    <div role="alert" className="f-notice">
      <p className="font-semibold">{notice.title}</p>
      <p className="break-words">{notice.message}</p>
      {hasButton && (
        <button
          type="button"
          className="f-button mt-2"
          data-own-sound={notice.action === 'retry_failed' ? '' : undefined}
          onClick={() => {
            if (notice.action === 'choose_destination') onChooseDestination(id);
            else if (notice.acceptChanged) onRetryFailed(id, notice.destination ?? null, true);
            else onRetryFailed(id, notice.destination ?? null);
          }}
        >
          {notice.actionLabel}
        </button>
      )}
      {notice.technicalDetail && <TechnicalDetails detail={notice.technicalDetail} />}
    </div>
  );
}

export function ReceiptsPanel(props: ReceiptsPanelProps) {
  const { receipts, selected, loading, error, hasMore } = props;
  const shown = newestFirst(receipts);
  return (
    <section aria-label="Receipts" className="f-surface w-full max-w-full min-w-0 p-4">
      <h2 className="font-heading text-[15px] font-semibold">Receipts</h2>
      {error && (
        <NoticeBox
          notice={error}
          onRetryFailed={props.onRetryFailed}
          onChooseDestination={props.onChooseDestination}
        />
      )}
      {loading && (
        <p role="status" className="mt-2 text-xs text-[var(--f-text-muted)]">
          Loading receipts…
        </p>
      )}
      {!loading && shown.length === 0 && !error && (
        <p className="mt-2 text-xs text-[var(--f-text-muted)]">
          No receipts yet. Each finished copy leaves one here.
        </p>
      )}
      {shown.length > 0 && (
        <ul className="mt-3 flex flex-col gap-2">
          {shown.map((summary) => (
            <ReceiptRow
              key={summary.transferId}
              summary={summary}
              retrying={props.retryingTransferId === summary.transferId}
              onView={props.onView}
              onOpenFolder={props.onOpenFolder}
              onRetryFailed={(id) => props.onRetryFailed(id)}
            />
          ))}
        </ul>
      )}
      {shown.length > 0 && hasMore && (
        <button type="button" className="f-link mt-3 text-xs" onClick={props.onLoadMore}>
          Show older receipts
        </button>
      )}
      {selected && (
        <ReceiptDetail
          page={selected}
          onClose={props.onCloseDetail}
          onLoadMoreItems={props.onLoadMoreItems}
          onOpenFolder={props.onOpenFolder}
          onExportVerified={props.onExportVerified}
          onRetryFailed={(id) => props.onRetryFailed(id)}
        />
      )}
    </section>
  );
}
