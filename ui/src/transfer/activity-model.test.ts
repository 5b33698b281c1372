import { describe, expect, it } from 'vitest';
import { buildActivityModel, type ActivityInputs } from './activity-model';
import type { FileOutcome } from './transfer-events';
import { complete, conflictOn, failure, plannedFiles, progress } from './transfer-fixtures';
import type { SpeedSample } from './speed-samples';

const copied = (fileIndex: number): FileOutcome => ({
  fileIndex,
  name: `docs/file-${fileIndex}.txt`,
  status: 'copied',
});
const skipped = (fileIndex: number): FileOutcome => ({ ...copied(fileIndex), status: 'skipped' });

function model(
  inputs: Partial<ActivityInputs>,
  outcomes: FileOutcome[] = [],
  samples: SpeedSample[] = [],
  peak: number | null = null,
) {
  return buildActivityModel(
    {
      copyKey: 1,
      status: 'running',
      files: plannedFiles(10),
      telemetry: null,
      result: null,
      error: null,
      conflict: null,
      systemFilesSkipped: 0,
      ...inputs,
    },
    outcomes,
    samples,
    peak,
  );
}

describe('buildActivityModel', () => {
  it.each<[string, Partial<ActivityInputs>, string]>([
    ['idle', { status: 'idle' }, 'idle'],
    ['running', {}, 'copying'],
    ['paused', { status: 'paused' }, 'paused'],
    ['a conflict shown while running', { conflict: conflictOn(1) }, 'conflict'],
    ['a conflict shown while paused', { status: 'paused', conflict: conflictOn(1) }, 'conflict'],
    ['complete', { status: 'complete' }, 'complete'],
    ['failed', { status: 'error' }, 'error'],
    ['cancelled', { status: 'cancelled', conflict: conflictOn(1) }, 'cancelled'],
  ])('reads the phase when %s', (_name, inputs, phase) => {
    expect(model(inputs).phase).toBe(phase);
  });

  it('adds a failed row for a failed file without an outcome', () => {
    const error = failure({ file: 'docs/file-2.txt', fileIndex: 2 });
    const result = model({ status: 'error', error }, [copied(0), copied(1)]);
    expect(result.recent.at(-1)).toEqual({
      fileId: '2',
      name: 'docs/file-2.txt',
      relativePath: 'docs/file-2.txt',
      status: 'failed',
      percent: null,
      error: error.error,
    });
    expect(result.counts).toMatchObject({ copied: 2, failed: 1, cancelled: 0 });
  });

  it('adds no failed row for a failure outside the plan', () => {
    const result = model({
      status: 'error',
      error: { file: '', error: 'No valid files to transfer', fileIndex: -1 },
    });
    expect(result.recent).toEqual([]);
    expect(result.counts.failed).toBe(0);
  });

  it('adds a cancelled row for the file a cancel stopped', () => {
    const result = model(
      { status: 'cancelled', telemetry: progress({ fileIndex: 7 }) },
      [0, 1, 2, 3, 4, 5, 6].map(copied),
    );
    expect(result.recent.at(-1)).toMatchObject({
      fileId: '7',
      name: 'docs/file-7.txt',
      status: 'cancelled',
      percent: null,
      error: null,
    });
    expect(result.counts).toMatchObject({ copied: 7, cancelled: 1 });
  });

  it('adds no cancelled row for a file that already has its outcome', () => {
    const result = model({ status: 'cancelled', telemetry: progress({ fileIndex: 1 }) }, [
      copied(0),
      copied(1),
    ]);
    expect(result.recent.map((row) => row.status)).toEqual(['copied', 'copied']);
    expect(result.counts.cancelled).toBe(0);
  });

  it('shows a file that failed and was then cancelled once, as failed', () => {
    const result = model({
      status: 'cancelled',
      telemetry: progress({ fileIndex: 2 }),
      error: failure({ fileIndex: 2 }),
    });
    expect(result.recent.map((row) => row.status)).toEqual(['failed']);
    expect(result.counts).toMatchObject({ failed: 1, cancelled: 0 });
  });

  it('keeps the last 50 rows, the failed one included', () => {
    const outcomes = Array.from({ length: 120 }, (_, i) => copied(i));
    const result = model(
      { status: 'error', files: plannedFiles(121), error: failure({ fileIndex: 120 }) },
      outcomes,
    );
    expect(result.recent).toHaveLength(50);
    expect(result.recent[0]!.fileId).toBe('71');
    expect(result.recent.at(-1)!.status).toBe('failed');
    expect(result.recent[1]).toEqual({
      fileId: '72',
      name: 'docs/file-72.txt',
      relativePath: 'docs/file-72.txt',
      status: 'copied',
      percent: 100,
      error: null,
    });
  });

  it('counts skipped system files with the conflict skips', () => {
    const result = model({ systemFilesSkipped: 4 }, [skipped(0), copied(1), skipped(2)]);
    expect(result.counts).toEqual({ copied: 1, skipped: 6, failed: 0, cancelled: 0, total: 14 });
    expect(result.skipReasons).toEqual({ userConflict: 2, macSystemFiles: 4, other: 0 });
    expect(result.totalsComplete).toBe(true);
  });

  it.each<[string, Partial<ActivityInputs>, number | null, boolean]>([
    ['unknown system files', { systemFilesSkipped: null }, 10, false],
    ['an empty plan without system files', { files: [] }, null, false],
    ['an empty plan with system files', { files: [], systemFilesSkipped: 3 }, 3, false],
  ])('reads totals with %s', (_name, inputs, total, totalsComplete) => {
    const result = model(inputs);
    expect(result.counts.total).toBe(total);
    expect(result.totalsComplete).toBe(totalsComplete);
  });

  it('shows the file being copied with its own percent', () => {
    const telemetry = progress({ fileIndex: 2, bytesAccounted: 250, totalBytes: 1000 });
    expect(model({ telemetry }).active).toEqual({
      fileId: '2',
      name: 'docs/file-2.txt',
      relativePath: 'docs/file-2.txt',
      status: 'copying',
      percent: 50,
      error: null,
    });
  });

  it.each<[string, Partial<ActivityInputs>, FileOutcome[], number | null]>([
    ['past its size', { telemetry: progress({ fileIndex: 2, bytesAccounted: 900 }) }, [], 100],
    ['behind its start', { telemetry: progress({ fileIndex: 2, bytesAccounted: 10 }) }, [], 0],
    [
      'of an empty file',
      { files: plannedFiles(4, 0), telemetry: progress({ fileIndex: 2 }) },
      [],
      0,
    ],
  ])('keeps the active percent within bounds %s', (_name, inputs, outcomes, percent) => {
    expect(model(inputs, outcomes).active?.percent).toBe(percent);
  });

  it.each<[string, Partial<ActivityInputs>, FileOutcome[]]>([
    ['once its outcome is in', { telemetry: progress({ fileIndex: 2 }) }, [copied(2)]],
    ['after the end', { status: 'complete', telemetry: progress({ fileIndex: 2 }) }, []],
    ['before any progress', {}, []],
    ['outside the plan', { telemetry: progress({ fileIndex: 40 }) }, []],
  ])('shows no active file %s', (_name, inputs, outcomes) => {
    expect(model(inputs, outcomes).active).toBeNull();
  });

  it.each<[string, Partial<ActivityInputs>, number | null, number | null]>([
    [
      'copying',
      { telemetry: progress({ speedMbps: 2, bytesAccounted: 0, totalBytes: 10 * 1_048_576 }) },
      2,
      5,
    ],
    ['paused', { status: 'paused', telemetry: progress() }, 0, null],
    ['a conflict is shown', { conflict: conflictOn(1), telemetry: progress() }, 0, null],
    ['complete', { status: 'complete', telemetry: progress() }, 0, null],
    ['before the first byte', { telemetry: progress({ bytesCopied: 0 }) }, null, null],
    ['without progress', {}, null, null],
  ])('reads the current speed and time left when %s', (_name, inputs, speed, left) => {
    const result = model(inputs);
    expect(result.currentMBps).toBe(speed);
    expect(result.remainingSeconds).toBe(left);
  });

  it('takes the completed totals over the progress', () => {
    const running = model({ telemetry: progress({ avgSpeedMbps: 3, activeElapsedSecs: 2 }) });
    expect(running).toMatchObject({ averageMBps: 3, activeElapsedSeconds: 2 });
    const done = model({
      status: 'complete',
      telemetry: progress(),
      result: complete({ avgSpeedMbps: 9, elapsedSecs: 7 }),
    });
    expect(done).toMatchObject({ averageMBps: 9, activeElapsedSeconds: 7 });
    expect(model({})).toMatchObject({ averageMBps: null, activeElapsedSeconds: null });
  });

  it('reads the peak from the stream, else from the samples', () => {
    const samples: SpeedSample[] = [
      { elapsedMs: 1000, megabytesPerSecond: 4, phase: 'copying' },
      { elapsedMs: 2000, megabytesPerSecond: 6, phase: 'copying' },
    ];
    expect(model({}, [], samples, 8).peakMBps).toBe(8);
    expect(model({}, [], samples, null).peakMBps).toBe(6);
    expect(model({}, [], [], null).peakMBps).toBeNull();
  });

  it.each([
    ['an average above the sampled peak raises the peak', 12, 8, 12],
    ['an average below it leaves the peak', 5, 8, 8],
    ['a copy that ended before any sample', 9, null, 9],
  ] as const)('never shows a peak below the average: %s', (_, average, peak, shown) => {
    const done = model(
      { status: 'complete', telemetry: progress(), result: complete({ avgSpeedMbps: average }) },
      [],
      [],
      peak,
    );
    expect(done).toMatchObject({ averageMBps: average, peakMBps: shown });
  });
});
