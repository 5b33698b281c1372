import { describe, expect, it } from 'vitest';
import {
  gpsOutcomeLabel,
  gpsSummaryLine,
  receiptNotes,
  receiptStatusWord,
  securityLines,
} from './copy-summary-texts';

const noSkips = { userConflict: 0, macSystemFiles: 0, other: 0 };

describe('receiptNotes', () => {
  it.each([
    ['nothing to say', { skipReasons: noSkips, notAttempted: 0, stopReason: null }, []],
    [
      'one file not attempted',
      { skipReasons: noSkips, notAttempted: 1, stopReason: null },
      ['1 file not attempted because the copy stopped'],
    ],
    [
      'skips, many files not attempted, and a stop reason explained',
      {
        skipReasons: { userConflict: 2, macSystemFiles: 0, other: 0 },
        notAttempted: 1234,
        stopReason: 'Write error: No space left on device (os error 112)',
      },
      [
        '2 skipped by your conflict choice',
        '1,234 files not attempted because the copy stopped',
        expect.stringMatching(/^Stopped: .*space/i),
      ],
    ],
    [
      'a stop reason Fenk does not recognise, unchanged',
      { skipReasons: noSkips, notAttempted: 0, stopReason: 'No valid files to transfer' },
      ['Stopped: No valid files to transfer'],
    ],
  ])('%s', (_name, receipt, lines) => {
    expect(receiptNotes(receipt)).toEqual(lines);
  });
});

describe('receiptStatusWord', () => {
  it.each([
    [{ copied: 3, failed: 1, cancelled: 1 }, 'Cancelled'],
    [{ copied: 3, failed: 1, cancelled: 0 }, 'Partly copied'],
    [{ copied: 0, failed: 1, cancelled: 0 }, 'Failed'],
    [{ copied: 0, failed: 0, cancelled: 0 }, 'Nothing copied'],
    [{ copied: 2, failed: 0, cancelled: 0 }, 'Copied'],
  ])('%j gives %s', (counts, word) => {
    expect(receiptStatusWord(counts)).toBe(word);
  });
});

describe('gpsSummaryLine', () => {
  const summary = (over: object) => ({
    metadataPolicy: 'remove_gps' as const,
    removedGps: 0,
    noGpsFound: 0,
    unsupported: 0,
    failed: 0,
    ...over,
  });
  it.each([
    ['kept', summary({ metadataPolicy: 'keep' }), 'GPS: kept (removal not requested)'],
    [
      'not reported',
      summary({ removedGps: null }),
      'GPS: removal requested · per-file results not reported',
    ],
    [
      'removed, none found and failed',
      summary({ removedGps: 12, noGpsFound: 3, failed: 1 }),
      'GPS: removed from 12 · none found in 3 · failed 1',
    ],
    [
      'without a count of photos without GPS',
      { ...summary({ removedGps: 1200, unsupported: 2 }), noGpsFound: undefined },
      'GPS: removed from 1,200 · none found in 0 · unsupported 2',
    ],
  ])('%s', (_name, input, line) => {
    expect(gpsSummaryLine(input)).toBe(line);
  });

  it('labels each outcome of a file', () => {
    expect(
      (['removed', 'no_gps_found', 'unsupported', 'failed'] as const).map(gpsOutcomeLabel),
    ).toEqual(['GPS removed', 'No GPS found', 'GPS removal unsupported', 'GPS removal failed']);
  });
});

describe('securityLines', () => {
  it.each([
    [
      'a clear check names its provider',
      'clear',
      'ClamAV',
      'not_requested',
      'not_requested',
      ['Local AV: no threat reported (ClamAV)'],
    ],
    [
      'a blocked one never does',
      'blocked',
      'ClamAV',
      'flagged',
      'declined',
      ['Local AV: threat reported', 'VirusTotal: flagged', 'Upload: declined'],
    ],
    [
      'a check not run',
      'not_run',
      null,
      'error',
      'submitted',
      ['Local AV: not run', 'VirusTotal: lookup failed', 'Upload: sent with your consent'],
    ],
  ])('%s', (_name, status, provider, reputation, upload, lines) => {
    expect(securityLines({ local: { status, provider }, reputation, upload })).toEqual(lines);
  });
});
