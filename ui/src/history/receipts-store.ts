// One window's receipts: loaded from the history whenever the reload key changes, shown five at a
// time, one of them in detail a hundred rows at a time, and the panel's one notice. A retry of
// failed files is prepared here and run by the main window.
import type { CommandName } from '../host/bridge-names';
import {
  newestFirst,
  pageReceiptItems,
  readReceiptRecords,
  RECEIPTS_PER_STEP,
  type ReceiptPage,
  type ReceiptRecord,
  type ReceiptSummary,
} from './receipt-records';

export type NoticeAction = 'none' | 'retry_failed' | 'choose_destination';

export interface ReceiptNotice {
  title: string;
  message: string;
  action: NoticeAction;
  actionLabel: string | null;
  technicalDetail: string | null;
  transferId: string | null;
  destination?: string | null;
  acceptChanged?: boolean;
}

export interface RetryBatch {
  sources: string[];
  destination: string;
  options: { symlinkMode: boolean; privacyGuard: boolean; retryBatchId: string };
}

export interface ReceiptsState {
  records: ReceiptRecord[];
  loading: boolean;
  notice: ReceiptNotice | null;
  shownCount: number;
  selected: ReceiptPage | null;
}

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface ReceiptsStore {
  getState(): ReceiptsState;
  subscribe(listener: () => void): () => void;
  /** Loads again when the key differs from the last one (and at the first call). */
  setReloadKey(key: number): void;
  receipts(state: ReceiptsState): ReceiptSummary[];
  hasMore(state: ReceiptsState): boolean;
  view(transferId: string): void;
  loadMore(): void;
  loadMoreItems(transferId: string, cursor: string): void;
  closeDetail(): void;
  clearError(): void;
  prepareRetry(
    transferId: string,
    destination?: string | null,
    acceptChanged?: boolean,
  ): Promise<RetryBatch[] | null>;
  offerRetryAt(transferId: string, folder: string): void;
  openFolder(transferId: string): Promise<void>;
  exportVerified(engineTransferId: string): Promise<void>;
  /** The window's view went away: answers still due are dropped. */
  dispose(): void;
}

/** The refusal's words: an action error's message, else the refusal as text. */
export function refusalMessage(refusal: unknown): string {
  const message = (refusal as { message?: unknown } | null)?.message;
  if (typeof message === 'string') return message;
  return typeof refusal === 'string' ? refusal : String(refusal);
}

const refusalKind = (refusal: unknown) => (refusal as { kind?: unknown } | null)?.kind;

function failureNotice(title: string, refusal: unknown, transferId: string): ReceiptNotice {
  const missing = refusalKind(refusal) === 'missing_destination';
  return {
    title,
    message: refusalMessage(refusal),
    action: missing ? 'choose_destination' : 'none',
    actionLabel: missing ? 'Choose another destination' : null,
    technicalDetail: null,
    transferId,
  };
}

function readBatches(answer: unknown): RetryBatch[] {
  if (!Array.isArray(answer)) return [];
  return answer.map((batch) => ({
    sources: Array.isArray(batch?.sources) ? batch.sources : [],
    destination: String(batch?.destination ?? ''),
    options: {
      symlinkMode: batch?.symlinkMode === true,
      privacyGuard: batch?.privacyGuard === true,
      retryBatchId: String(batch?.batchId ?? ''),
    },
  }));
}

export function createReceiptsStore(invoke: Invoke): ReceiptsStore {
  let state: ReceiptsState = {
    records: [],
    loading: true,
    notice: null,
    shownCount: RECEIPTS_PER_STEP,
    selected: null,
  };
  let reloadKey: number | null = null;
  let loadTicket = 0;
  const listeners = new Set<() => void>();

  function change(next: Partial<ReceiptsState>): void {
    state = { ...state, ...next };
    for (const listener of [...listeners]) listener();
  }

  async function load(): Promise<void> {
    const ticket = ++loadTicket;
    change({ loading: true });
    try {
      const answer = await invoke('get_transfer_history');
      if (ticket !== loadTicket) return;
      change({
        records: readReceiptRecords(Array.isArray(answer) ? answer : []),
        notice: null,
        loading: false,
      });
    } catch (refusal) {
      if (ticket !== loadTicket) return;
      change({
        notice: {
          title: 'Receipts could not be loaded',
          message: 'Your copies are not affected. Try again in a moment.',
          action: 'none',
          actionLabel: null,
          technicalDetail: refusalMessage(refusal),
          transferId: null,
        },
        loading: false,
      });
    }
  }

  const recordOf = (transferId: string) =>
    state.records.find((record) => record.summary.transferId === transferId);

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    setReloadKey(key) {
      if (key === reloadKey) return;
      reloadKey = key;
      void load();
    },
    receipts: (s) => newestFirst(s.records.slice(0, s.shownCount).map((r) => r.summary)),
    hasMore: (s) => s.records.length > s.shownCount,
    view(transferId) {
      const record = recordOf(transferId);
      if (record?.stored) {
        change({ selected: pageReceiptItems(record.stored), notice: null });
        return;
      }
      change({
        selected: null,
        notice: {
          title: 'Receipt not available',
          message:
            'This copy finished before Fenk kept per-file receipts. Its totals are shown in the list.',
          action: 'none',
          actionLabel: null,
          technicalDetail: null,
          transferId,
        },
      });
    },
    loadMore() {
      change({ shownCount: state.shownCount + RECEIPTS_PER_STEP });
    },
    loadMoreItems(transferId, cursor) {
      const stored = recordOf(transferId)?.stored;
      if (!stored) return;
      const page = pageReceiptItems(stored, cursor);
      const shown = state.selected;
      if (shown && shown.summary.transferId === transferId) {
        change({ selected: { ...page, items: [...shown.items, ...page.items] } });
      } else {
        change({ selected: page });
      }
    },
    closeDetail() {
      change({ selected: null });
    },
    clearError() {
      change({ notice: null });
    },
    async prepareRetry(transferId, destination, acceptChanged) {
      try {
        const answer = await invoke('prepare_retry_failed', {
          transferId,
          destinationOverride: destination ?? null,
          acceptChanged: acceptChanged === true,
        });
        return readBatches(answer);
      } catch (refusal) {
        const message = (refusal as { message?: unknown } | null)?.message;
        if (refusalKind(refusal) === 'needs_confirmation' && typeof message === 'string') {
          change({
            notice: {
              title: 'Retry with the current version?',
              message,
              action: 'retry_failed',
              actionLabel: 'Retry with current version',
              technicalDetail: null,
              transferId,
              destination: destination ?? null,
              acceptChanged: true,
            },
          });
        } else {
          change({ notice: failureNotice("Can't retry these files", refusal, transferId) });
        }
        return null;
      }
    },
    offerRetryAt(transferId, folder) {
      change({
        notice: {
          title: 'Retry the failed files here?',
          message: `The files that failed will be copied to ${folder}. Nothing is copied until you choose Retry failed here.`,
          action: 'retry_failed',
          actionLabel: 'Retry failed here',
          technicalDetail: null,
          transferId,
          destination: folder,
        },
      });
    },
    async openFolder(transferId) {
      try {
        await invoke('open_receipt_folder', { transferId });
      } catch (refusal) {
        change({ notice: failureNotice("Can't open this folder", refusal, transferId) });
      }
    },
    async exportVerified(engineTransferId) {
      try {
        await invoke('export_verified_receipt', { transferId: engineTransferId });
        change({ notice: null });
      } catch (refusal) {
        change({ notice: failureNotice("Can't export this receipt", refusal, engineTransferId) });
      }
    },
    dispose() {
      loadTicket += 1;
    },
  };
}
