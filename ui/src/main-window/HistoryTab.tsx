// The History tab: the history list, and beside it the receipts aside in the titanium material.
import { useEffect, useSyncExternalStore } from 'react';
import { openDialog } from '../host/host';
import { HistoryView } from '../history/HistoryView';
import type { ReceiptsStore } from '../history/receipts-store';
import { ReceiptsPanel } from '../history/ReceiptsPanel';

export interface HistoryTabProps {
  receipts: ReceiptsStore;
  receiptsRevision: number;
  retryingTransferId: string | null;
  onCopyAgain(sources: string[]): void;
  onOpenFolder(path: string): void;
  retryFailed(transferId: string, destination?: string | null, acceptChanged?: boolean): void;
}

export function HistoryTab(props: HistoryTabProps) {
  const { receipts } = props;
  const state = useSyncExternalStore(receipts.subscribe, receipts.getState);
  useEffect(
    () => receipts.setReloadKey(props.receiptsRevision),
    [receipts, props.receiptsRevision],
  );

  const chooseDestination = async (transferId: string) => {
    const chosen = await openDialog({
      title: 'Choose where to retry the failed files',
      directory: true,
      multiple: false,
    }).catch(() => null);
    const folder = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof folder === 'string' && folder !== '') receipts.offerRetryAt(transferId, folder);
  };

  return (
    <div className="grid min-h-0 flex-1 grid-cols-[minmax(0,1fr)_400px]">
      <div className="min-w-0 overflow-y-auto">
        <HistoryView onCopyAgain={props.onCopyAgain} onOpenFolder={props.onOpenFolder} />
      </div>
      <aside
        aria-label="Receipts aside"
        data-fenk-theme="titanium"
        className="min-w-0 overflow-y-auto border-l border-[var(--f-stroke)] p-4"
      >
        <ReceiptsPanel
          receipts={receipts.receipts(state)}
          selected={state.selected}
          loading={state.loading}
          error={state.notice}
          retryingTransferId={props.retryingTransferId}
          hasMore={receipts.hasMore(state)}
          onView={receipts.view}
          onCloseDetail={receipts.closeDetail}
          onLoadMore={receipts.loadMore}
          onLoadMoreItems={receipts.loadMoreItems}
          onOpenFolder={(id) => void receipts.openFolder(id)}
          onExportVerified={(id) => void receipts.exportVerified(id)}
          onRetryFailed={(id, destination, acceptChanged) => {
            receipts.clearError();
            props.retryFailed(id, destination, acceptChanged);
          }}
          onChooseDestination={(id) => void chooseDestination(id)}
        />
      </aside>
    </div>
  );
}
