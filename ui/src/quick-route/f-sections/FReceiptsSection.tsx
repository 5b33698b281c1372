import { useEffect, useState, useSyncExternalStore } from 'react';
import { createReceiptsStore, type ReceiptsStore } from '../../history/receipts-store';
import { ReceiptsPanel } from '../../history/ReceiptsPanel';
import { invoke, openDialog } from '../../host/host';
import { sendRetryFailed } from './section-events';

export interface FReceiptsSectionProps {
  /** The main window's count of recorded copies (0 without a snapshot): a change reloads. */
  receiptsRevision: number;
  /** The receipt this F has asked the main window to retry, while it is marked. */
  retryingTransferId: string | null;
  /** The F asked for a retry of this receipt; the F view marks it. */
  onRetryRequested(transferId: string): void;
}

/** The receipts of past copies in the F. Folders open and verified receipts export from here; a
 * retry is asked of the main window, which prepares and runs it. */
export function FReceiptsSection(props: FReceiptsSectionProps) {
  // One store for each time the section is shown; answers due to a store let go are dropped.
  const [store, setStore] = useState<ReceiptsStore | null>(null);
  useEffect(() => {
    const created = createReceiptsStore((command, args) => invoke(command, args));
    setStore(created);
    return () => created.dispose();
  }, []);
  useEffect(() => store?.setReloadKey(props.receiptsRevision), [store, props.receiptsRevision]);
  return store === null ? null : <ReceiptsList store={store} {...props} />;
}

function ReceiptsList({ store, ...props }: FReceiptsSectionProps & { store: ReceiptsStore }) {
  const state = useSyncExternalStore(store.subscribe, store.getState);

  const chooseDestination = (transferId: string) => {
    openDialog({
      title: 'Choose where to retry the failed files',
      directory: true,
      multiple: false,
    }).then(
      (chosen) => {
        const folder = Array.isArray(chosen) ? chosen[0] : chosen;
        if (typeof folder === 'string' && folder !== '') store.offerRetryAt(transferId, folder);
      },
      () => {},
    );
  };

  return (
    <div className="w-[380px] max-w-full">
      <ReceiptsPanel
        receipts={store.receipts(state)}
        selected={state.selected}
        loading={state.loading}
        error={state.notice}
        retryingTransferId={props.retryingTransferId}
        hasMore={store.hasMore(state)}
        onView={store.view}
        onCloseDetail={store.closeDetail}
        onLoadMore={store.loadMore}
        onLoadMoreItems={store.loadMoreItems}
        onOpenFolder={(id) => void store.openFolder(id)}
        onExportVerified={(id) => void store.exportVerified(id)}
        onRetryFailed={(id, destination, acceptChanged) => {
          store.clearError();
          props.onRetryRequested(id);
          sendRetryFailed(id, destination, acceptChanged);
        }}
        onChooseDestination={chooseDestination}
      />
    </div>
  );
}
