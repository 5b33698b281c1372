import { describe, expect, it } from 'vitest';
import type { FileOutcome, PlannedFile } from '../transfer/transfer-events';
import { buildTransferReceipt, type ReceiptFacts } from './transfer-receipt';

function files(count: number, name = (i: number) => `Photos/img-${i}.jpg`): PlannedFile[] {
  return Array.from({ length: count }, (_, index) => ({ name: name(index), size: 10, index }));
}

function outcomes(
  indexes: Iterable<number>,
  status: FileOutcome['status'],
  extra: Partial<FileOutcome> = {},
): FileOutcome[] {
  return [...indexes].map((fileIndex) => ({
    fileIndex,
    name: `img-${fileIndex}.jpg`,
    status,
    ...extra,
  }));
}

const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => from + i);

function facts(overrides: Partial<ReceiptFacts> = {}): ReceiptFacts {
  return {
    id: 1_700_000_000_123,
    finishedAtMs: 1_700_000_000_123,
    status: 'complete',
    destination: '/media/usb/Backup',
    sources: ['/home/ana/Photos'],
    options: { symlinkMode: false, privacyGuard: false },
    files: files(3),
    outcomes: outcomes(range(0, 3), 'copied', { write: 'flushed' }),
    error: null,
    cancelled: null,
    systemFilesSkipped: 0,
    completionMode: 'no_flush',
    ...overrides,
  };
}

describe('buildTransferReceipt', () => {
  it('writes the keys in their order, named by the record time', () => {
    const receipt = buildTransferReceipt(facts());
    expect(Object.keys(receipt)).toEqual([
      'version',
      'id',
      'transferId',
      'finishedAt',
      'destination',
      'sources',
      'options',
      'counts',
      'totalsComplete',
      'skipReasons',
      'notAttempted',
      'stopReason',
      'privacySummary',
      'securitySummary',
      'canRetryFailed',
      'items',
      'itemsOmitted',
      'failed',
      'completionMode',
      'writes',
    ]);
    expect(receipt).toMatchObject({
      version: 1,
      transferId: '1700000000123',
      finishedAt: '2023-11-14T22:13:20.123Z',
      counts: { copied: 3, skipped: 0, failed: 0, cancelled: 0, total: 3 },
      writes: { cached: 0, flushed: 3, unreported: 0 },
      securitySummary: {
        local: { status: 'not_run', identityToken: 'receipt-1700000000123' },
        reputation: 'not_requested',
        upload: 'not_requested',
      },
    });
    expect(receipt.items[0]).toEqual({
      fileId: '0',
      name: 'img-0.jpg',
      relativePath: 'Photos/img-0.jpg',
      status: 'copied',
      error: null,
      gpsOutcome: null,
      security: null,
    });
  });

  it('keeps only the options that were given', () => {
    const plain = buildTransferReceipt(
      facts({ options: { symlinkMode: true, privacyGuard: false, retryBatchId: null } }),
    );
    expect(plain.options).toEqual({ symlinkMode: true, privacyGuard: false });
    const full = buildTransferReceipt(
      facts({
        options: {
          symlinkMode: false,
          privacyGuard: false,
          verifiedDelivery: true,
          workflowId: 'w-1',
          retryBatchId: 'retry-5-1',
        },
      }),
    );
    expect(full.options).toEqual({
      symlinkMode: false,
      privacyGuard: false,
      verifiedDelivery: true,
      workflowId: 'w-1',
      retryBatchId: 'retry-5-1',
    });
  });

  it.each([
    ['250 copied', 250, range(0, 250), [], 200, 50],
    ['150 copied and 1,200 skipped', 1350, range(0, 150), range(150, 1350), 1150, 200],
  ])('caps the rows: %s', (_name, count, copiedIndexes, skippedIndexes, rows, omitted) => {
    const receipt = buildTransferReceipt(
      facts({
        files: files(count),
        outcomes: [...outcomes(copiedIndexes, 'copied'), ...outcomes(skippedIndexes, 'skipped')],
      }),
    );
    expect(receipt.items).toHaveLength(rows);
    expect(receipt.itemsOmitted).toBe(omitted);
    expect(receipt.items.filter((item) => item.status === 'copied').at(-1)?.fileId).toBe(
      String(Math.min(copiedIndexes.length, 200) - 1),
    );
  });

  it('names the failing file without an outcome and counts the files after it as not attempted', () => {
    const receipt = buildTransferReceipt(
      facts({
        status: 'error',
        files: files(10),
        outcomes: outcomes(range(0, 7), 'copied'),
        error: {
          file: '/home/ana/Photos/img-7.jpg',
          error: 'Read error: x (os error 5)',
          fileIndex: 7,
        },
      }),
    );
    expect(receipt.items.at(-1)).toMatchObject({
      fileId: '7',
      status: 'failed',
      error: 'Read error: x (os error 5)',
    });
    expect(receipt.failed).toEqual([
      { fileId: '7', relativeOutputPath: 'Photos/img-7.jpg', error: 'Read error: x (os error 5)' },
    ]);
    expect(receipt.counts.failed).toBe(1);
    expect(receipt.stopReason).toBeNull();
    expect(receipt.notAttempted).toBe(2);
    expect(receipt.canRetryFailed).toBe(true);
  });

  it.each([
    [
      'a failure outside the list',
      { file: '', error: 'No valid files to transfer', fileIndex: -1 },
      'No valid files to transfer',
    ],
    ['a failure without text', { file: '', error: '', fileIndex: -1 }, 'The copy stopped.'],
  ])('gives %s as the stop reason', (_name, error, reason) => {
    const receipt = buildTransferReceipt(
      facts({ status: 'error', outcomes: outcomes([0], 'copied'), error }),
    );
    expect(receipt.failed).toEqual([]);
    expect(receipt.counts.failed).toBe(0);
    expect(receipt.stopReason).toBe(reason);
  });

  it('marks the file a cancellation interrupted, unless it has an outcome', () => {
    const cancelled = {
      filesCompleted: 4,
      totalFiles: 6,
      bytesCopied: 40,
      partialFileCleaned: null,
    };
    const without = buildTransferReceipt(
      facts({
        status: 'cancelled',
        files: files(6),
        outcomes: outcomes(range(0, 4), 'copied'),
        cancelled,
      }),
    );
    expect(without.items.at(-1)).toMatchObject({ fileId: '4', status: 'cancelled' });
    expect(without.counts.cancelled).toBe(1);
    expect(without.notAttempted).toBe(1);

    const withOutcome = buildTransferReceipt(
      facts({
        status: 'cancelled',
        files: files(6),
        outcomes: outcomes(range(0, 5), 'copied'),
        cancelled,
      }),
    );
    expect(withOutcome.items.some((item) => item.status === 'cancelled')).toBe(false);
    expect(withOutcome.counts.cancelled).toBe(0);
  });

  it('sums up GPS removal, or leaves the counts out when a copied file reports none', () => {
    const on = { symlinkMode: false, privacyGuard: true };
    const reported = buildTransferReceipt(
      facts({
        options: on,
        status: 'error',
        outcomes: [
          ...outcomes([0], 'copied', { gpsOutcome: 'removed' }),
          ...outcomes([1], 'copied', { gpsOutcome: 'no_gps_found' }),
        ],
        error: { file: 'img-2.jpg', error: 'GPS could not be removed', fileIndex: 2, kind: 'gps' },
      }),
    );
    expect(reported.privacySummary).toEqual({
      metadataPolicy: 'remove_gps',
      removedGps: 1,
      noGpsFound: 1,
      unsupported: 0,
      failed: 1,
    });
    expect(reported.items[2]?.gpsOutcome).toBe('failed');

    const unreported = buildTransferReceipt(
      facts({
        options: on,
        outcomes: [
          ...outcomes([0], 'copied', { gpsOutcome: 'removed' }),
          ...outcomes([1, 2], 'copied'),
        ],
      }),
    );
    expect(unreported.privacySummary).toEqual({
      metadataPolicy: 'remove_gps',
      removedGps: null,
      noGpsFound: null,
      unsupported: null,
      failed: null,
    });
    expect(buildTransferReceipt(facts()).privacySummary).toEqual({
      metadataPolicy: 'keep',
      removedGps: 0,
      noGpsFound: 0,
      unsupported: 0,
      failed: 0,
    });
  });

  it.each([
    ['with a count of system files', 3, 13, 3, true],
    ['without a count of system files', null, 10, 0, false],
  ])('counts the skipped system files %s', (_name, system, total, skipped, complete) => {
    const receipt = buildTransferReceipt(
      facts({
        files: files(10),
        outcomes: outcomes(range(0, 10), 'copied'),
        systemFilesSkipped: system,
      }),
    );
    expect(receipt.counts.total).toBe(total);
    expect(receipt.counts.skipped).toBe(skipped);
    expect(receipt.skipReasons.macSystemFiles).toBe(system);
    expect(receipt.totalsComplete).toBe(complete);
  });

  it('follows the index order and lets a later outcome for a file replace the earlier one', () => {
    const listed = [2, 0, 1].map((index) => ({ name: `Photos/img-${index}.jpg`, size: 1, index }));
    const receipt = buildTransferReceipt(
      facts({
        files: listed,
        outcomes: [
          ...outcomes([1], 'copied'),
          ...outcomes([1], 'skipped'),
          ...outcomes([0, 2], 'copied', { write: 'cached' }),
        ],
      }),
    );
    expect(receipt.items.map((item) => [item.fileId, item.status])).toEqual([
      ['0', 'copied'],
      ['1', 'skipped'],
      ['2', 'copied'],
    ]);
    expect(receipt.counts).toMatchObject({ copied: 2, skipped: 1 });
    expect(receipt.writes).toEqual({ cached: 2, flushed: 0, unreported: 0 });
  });

  it('has no rows and no total for a copy refused before it started', () => {
    const receipt = buildTransferReceipt(
      facts({
        status: 'error',
        files: [],
        outcomes: [],
        systemFilesSkipped: null,
        error: { file: '', error: 'Another copy is already running.', fileIndex: -1 },
      }),
    );
    expect(receipt).toMatchObject({
      items: [],
      counts: { total: null },
      totalsComplete: false,
      notAttempted: 0,
      stopReason: 'Another copy is already running.',
      canRetryFailed: false,
    });
  });
});
