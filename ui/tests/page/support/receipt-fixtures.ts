// History lines with version-1 receipts, as the main window records them, for the receipts views.

function receipt(
  id: number,
  rows: { name: string; status: string; error?: string | null }[],
  extra = {},
) {
  const copied = rows.filter((row) => row.status === 'copied').length;
  const failed = rows.filter((row) => row.status === 'failed');
  return {
    version: 1,
    id,
    transferId: String(id),
    finishedAt: new Date(id).toISOString(),
    destination: '/media/ana/BACKUP/Photos',
    sources: ['/home/ana/Photos'],
    options: { symlinkMode: false, privacyGuard: false },
    counts: { copied, skipped: 0, failed: failed.length, cancelled: 0, total: rows.length },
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
        reason: 'No local antivirus check was run for this copy.',
        checkedAt: null,
        evidenceSource: null,
        identityToken: `receipt-${id}`,
      },
      reputation: 'not_requested',
      upload: 'not_requested',
    },
    canRetryFailed: failed.length > 0,
    items: rows.map((row, index) => ({
      fileId: String(index),
      name: row.name.split('/').at(-1),
      relativePath: row.name,
      status: row.status,
      error: row.error ?? null,
      gpsOutcome: null,
      security: null,
    })),
    itemsOmitted: 0,
    failed: failed.map((row) => ({
      fileId: String(rows.indexOf(row)),
      relativeOutputPath: row.name,
      error: row.error ?? 'Copy failed',
    })),
    completionMode: 'no_flush',
    writes: { cached: 0, flushed: copied, unreported: 0 },
    ...extra,
  };
}

function entry(id: number, rows: Parameters<typeof receipt>[1], extra = {}, receiptExtra = {}) {
  const failed = rows.filter((row) => row.status === 'failed').length;
  return {
    id,
    timestamp: Math.floor(id / 1000),
    sources: ['/home/ana/Photos'],
    destination: '/media/ana/BACKUP/Photos',
    totalFiles: rows.length,
    filesCopied: rows.length - failed,
    filesSkipped: 0,
    filesErrored: failed > 0 ? 1 : 0,
    totalBytes: rows.length * 2_000_000,
    elapsedSecs: 4,
    avgSpeedMbps: 60,
    privacyGuardEnabled: false,
    outcome: failed > 0 ? 'error' : 'copied',
    errorMessage: failed > 0 ? (rows.find((r) => r.status === 'failed')?.error ?? null) : null,
    receipt: receipt(id, rows, receiptExtra),
    ...extra,
  };
}

/** Twelve copies of 250 files each, one a minute, the newest a minute ago. */
export function receiptHistory(nowSecs: number) {
  const rows = Array.from({ length: 250 }, (_, i) => ({
    name: `Photos/IMG_${String(i).padStart(4, '0')}.jpg`,
    status: 'copied',
  }));
  return Array.from({ length: 12 }, (_, i) => entry((nowSecs - 60 * (12 - i)) * 1000, rows));
}

/** A copy that failed on one photo of three; retryable from its receipt, unless it is a proven
 * Verified Delivery copy. */
export function failedCopyEntry(nowSecs: number, { verified = false } = {}) {
  const rows = [
    { name: 'Photos/june/b.jpg', status: 'copied' },
    { name: 'Photos/june/c.jpg', status: 'copied' },
    {
      name: 'Photos/june/a.jpg',
      status: 'failed',
      error: 'Read error: Input/output error (os error 1117)',
    },
  ];
  return entry(
    nowSecs * 1000 - 60_000,
    rows,
    {},
    verified
      ? { verifiedDelivery: { transferId: '1'.repeat(70), complete: true }, canRetryFailed: false }
      : {},
  );
}
