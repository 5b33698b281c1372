import { describe, expect, it } from 'vitest';
import { failedRowError } from './ReceiptDetail';
import { isStoredReceipt, pageReceiptItems, readReceiptRecords } from './receipt-records';
import { createReceiptsStore } from './receipts-store';
import type { ReceiptItem, TransferReceipt } from './transfer-receipt';

function receipt(id: number, rows = 0, extra: Partial<TransferReceipt> = {}): TransferReceipt {
  const items: ReceiptItem[] = Array.from({ length: rows }, (_, i) => ({
    fileId: String(i),
    name: `f${i}`,
    relativePath: `A/f${i}`,
    status: 'copied',
    error: null,
    gpsOutcome: null,
    security: null,
  }));
  return {
    version: 1,
    id,
    transferId: String(id),
    finishedAt: new Date(id).toISOString(),
    destination: '/media/usb',
    sources: ['/home/ana/A'],
    options: { symlinkMode: false, privacyGuard: false },
    counts: { copied: rows, skipped: 0, failed: 0, cancelled: 0, total: rows },
    totalsComplete: true,
    skipReasons: { userConflict: 0, macSystemFiles: 0, other: 0 },
    notAttempted: 0,
    stopReason: null,
    privacySummary: {
      metadataPolicy: 'keep',
      removedGps: 0,
      noGpsFound: 0,
      unsupported: 0,
      failed: 0,
    },
    securitySummary: {
      local: {
        status: 'not_run',
        provider: null,
        reason: '',
        checkedAt: null,
        evidenceSource: null,
        identityToken: '',
      },
      reputation: 'not_requested',
      upload: 'not_requested',
    },
    canRetryFailed: false,
    items,
    itemsOmitted: 0,
    failed: [],
    completionMode: null,
    writes: { cached: 0, flushed: 0, unreported: 0 },
    ...extra,
  };
}

const entry = (id: number, extra: object = {}) => ({
  id,
  timestamp: Math.floor(id / 1000),
  sources: ['/home/ana/A'],
  destination: '/media/usb',
  totalFiles: 3,
  filesCopied: 2,
  filesSkipped: 0,
  filesErrored: 1,
  totalBytes: 10,
  elapsedSecs: 1,
  avgSpeedMbps: 1,
  privacyGuardEnabled: true,
  outcome: 'error',
  errorMessage: 'Read error: gone',
  ...extra,
});

function storeOver(history: unknown[] | (() => Promise<unknown>)) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const answers: Record<string, (args?: Record<string, unknown>) => Promise<unknown>> = {
    get_transfer_history: typeof history === 'function' ? history : async () => history,
  };
  const store = createReceiptsStore(async (command, args) => {
    calls.push([command, args]);
    const answer = answers[command];
    return answer ? answer(args) : null;
  });
  return { store, calls, answers, settle: () => new Promise((r) => setTimeout(r, 0)) };
}

describe('reading receipts back', () => {
  it('takes a usable receipt, else the totals, newest first', () => {
    const records = readReceiptRecords([
      entry(1_000_000, { receipt: receipt(1_000_000) }),
      entry(3_000_000),
      entry(2_000_000, { receipt: { version: 2 } }),
      'not an entry',
    ]);
    expect(records.map((r) => [r.summary.transferId, r.stored !== null])).toEqual([
      ['3000000', false],
      ['2000000', false],
      ['1000000', true],
    ]);
    expect(records[0]!.summary).toMatchObject({
      counts: { copied: 2, skipped: 0, failed: 1, cancelled: 0, total: 3 },
      stopReason: 'Read error: gone',
      canRetryFailed: false,
      privacySummary: { metadataPolicy: 'remove_gps', removedGps: null },
      securitySummary: { local: { identityToken: 'history-3000000' } },
    });
    expect(isStoredReceipt({ ...receipt(1), counts: undefined })).toBe(false);
  });

  it.each([
    ['from the start', undefined, 0, 100, '100'],
    ['the last page', '200', 200, 250, null],
    ['from the start when the cursor is not a number', 'x', 0, 100, '100'],
    ['from the start when the cursor is negative', '-5', 0, 100, '100'],
  ])('pages the rows %s', (_name, cursor, first, end, next) => {
    const page = pageReceiptItems(receipt(1, 250), cursor);
    expect(page.items[0]?.fileId).toBe(String(first));
    expect(page.items.at(-1)?.fileId).toBe(String(end - 1));
    expect(page.nextCursor).toBe(next);
  });
});

describe('ReceiptsStore', () => {
  it('shows five receipts, then five more each time, and pages the shown receipt', async () => {
    const history = Array.from({ length: 12 }, (_, i) =>
      entry((i + 1) * 1000, { receipt: receipt((i + 1) * 1000, 250) }),
    );
    const { store, settle } = storeOver(history);
    store.setReloadKey(0);
    await settle();
    const shown = () => store.receipts(store.getState()).length;
    expect([shown(), store.hasMore(store.getState())]).toEqual([5, true]);
    store.loadMore();
    store.loadMore();
    expect([shown(), store.hasMore(store.getState())]).toEqual([12, false]);

    store.view('12000');
    expect(store.getState().selected?.items).toHaveLength(100);
    store.loadMoreItems('12000', '100');
    store.loadMoreItems('12000', store.getState().selected!.nextCursor!);
    expect(store.getState().selected).toMatchObject({ nextCursor: null });
    expect(store.getState().selected?.items).toHaveLength(250);
  });

  it('says a receipt from before per-file receipts is not available', async () => {
    const { store, settle } = storeOver([entry(5000)]);
    store.setReloadKey(0);
    await settle();
    store.view('5000');
    expect(store.getState()).toMatchObject({
      selected: null,
      notice: { title: 'Receipt not available', transferId: '5000' },
    });
  });

  it('keeps the receipts of a refused load and drops an answer of an older reload', async () => {
    let answer: (value: unknown) => void = () => {};
    let refuse = false;
    const { store, settle } = storeOver(() =>
      refuse ? Promise.reject('history unreadable') : new Promise((resolve) => (answer = resolve)),
    );
    store.setReloadKey(0);
    const first = answer;
    store.setReloadKey(1);
    answer([entry(9000)]);
    await settle();
    first([entry(1000), entry(2000)]);
    await settle();
    expect(store.getState().records.map((r) => r.summary.transferId)).toEqual(['9000']);
    refuse = true;
    store.setReloadKey(2);
    await settle();
    expect(store.getState()).toMatchObject({
      loading: false,
      notice: { title: 'Receipts could not be loaded', technicalDetail: 'history unreadable' },
    });
    expect(store.getState().records).toHaveLength(1);
  });

  it.each([
    [
      'a change that needs confirmation',
      { kind: 'needs_confirmation', message: 'a.jpg changed after the copy stopped. Retry?' },
      {
        title: 'Retry with the current version?',
        action: 'retry_failed',
        actionLabel: 'Retry with current version',
        destination: '/media/other',
        acceptChanged: true,
      },
    ],
    [
      'a destination that is gone',
      { kind: 'missing_destination', message: '/media/usb can’t be reached.' },
      {
        title: "Can't retry these files",
        message: '/media/usb can’t be reached.',
        action: 'choose_destination',
        actionLabel: 'Choose another destination',
      },
    ],
    [
      'a refusal in plain text',
      'No failed files to retry.',
      { title: "Can't retry these files", message: 'No failed files to retry.', action: 'none' },
    ],
  ])('turns %s into the notice and prepares nothing', async (_name, refusal, notice) => {
    const { store, answers } = storeOver([]);
    answers.prepare_retry_failed = async () => Promise.reject(refusal);
    expect(await store.prepareRetry('7', '/media/other')).toBeNull();
    expect(store.getState().notice).toMatchObject({ transferId: '7', ...notice });
  });

  it('hands over the batches of a prepared retry with their options', async () => {
    const { store, answers, calls } = storeOver([]);
    answers.prepare_retry_failed = async () => [
      {
        batchId: 'retry-7-1',
        sources: ['/a/x'],
        destination: '/d',
        symlinkMode: false,
        privacyGuard: true,
      },
    ];
    expect(await store.prepareRetry('7', null, 'yes' as unknown as boolean)).toEqual([
      {
        sources: ['/a/x'],
        destination: '/d',
        options: { symlinkMode: false, privacyGuard: true, retryBatchId: 'retry-7-1' },
      },
    ]);
    expect(calls.at(-1)).toEqual([
      'prepare_retry_failed',
      { transferId: '7', destinationOverride: null, acceptChanged: false },
    ]);
  });
});

describe('a failed row', () => {
  const failedItem = (error: string | null): ReceiptItem => ({
    fileId: '3',
    name: 'a.jpg',
    relativePath: 'A/a.jpg',
    status: 'failed',
    error,
    gpsOutcome: null,
    security: null,
  });
  it.each([
    ['its own text', 'Read error: x', [], null, 'Read error: x'],
    [
      'the recorded failure of that file',
      '',
      [{ fileId: '3', relativeOutputPath: 'A/a.jpg', error: 'Write error: y' }],
      null,
      'Write error: y',
    ],
    ['the copy’s stop reason', null, [], 'The copy stopped.', 'The copy stopped.'],
    [
      'the generic sentence',
      null,
      [{ fileId: '3', relativeOutputPath: 'A/a.jpg', error: ' ' }],
      null,
      'Copy failed',
    ],
  ])('never shows an empty error: %s', (_name, own, failed, stopReason, shown) => {
    expect(failedRowError(failedItem(own), receipt(1, 0, { failed, stopReason }))).toBe(shown);
  });
});
