import { describe, expect, it } from 'vitest';
import { buildHistoryEntry, type HistoryFacts } from './history-entry';

const facts = (overrides: Partial<HistoryFacts> = {}): HistoryFacts => ({
  outcome: 'copied',
  sources: ['/home/ana/a.txt'],
  destination: '/media/usb',
  totalFiles: 10,
  filesCompleted: 4,
  skipped: 3,
  totalBytes: 1000,
  elapsedSecs: 2.5,
  avgSpeedMbps: 1.5,
  privacyGuard: true,
  errorMessage: 'Read error: gone',
  nowMs: 1_700_000_000_999,
  ...overrides,
});

describe('buildHistoryEntry', () => {
  it('writes the keys in their order, the record time in milliseconds and whole seconds', () => {
    const entry = buildHistoryEntry(facts());
    expect(Object.keys(entry)).toEqual([
      'id',
      'timestamp',
      'sources',
      'destination',
      'totalFiles',
      'filesCopied',
      'filesSkipped',
      'filesErrored',
      'totalBytes',
      'elapsedSecs',
      'avgSpeedMbps',
      'privacyGuardEnabled',
      'outcome',
      'errorMessage',
    ]);
    expect(entry).toMatchObject({ id: 1_700_000_000_999, timestamp: 1_700_000_000 });
  });

  it.each([
    ['a completed copy counts from the total', 'copied', 7, 0, null],
    ['a failed copy counts the files completed', 'error', 1, 1, 'Read error: gone'],
    ['a cancelled copy counts the files completed', 'cancelled', 1, 0, null],
  ] as const)('%s', (_name, outcome, copied, errored, message) => {
    expect(buildHistoryEntry(facts({ outcome }))).toMatchObject({
      filesCopied: copied,
      filesSkipped: 3,
      filesErrored: errored,
      errorMessage: message,
    });
  });

  it('never counts fewer than no files copied', () => {
    expect(buildHistoryEntry(facts({ outcome: 'error', filesCompleted: 1 })).filesCopied).toBe(0);
  });
});
