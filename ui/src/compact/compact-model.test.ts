import { describe, expect, it } from 'vitest';
import {
  cancelled,
  conflictOn,
  failure,
  plannedFiles,
  progress,
} from '../transfer/transfer-fixtures';
import {
  buildCompactModel,
  completedSentence,
  destinationLabelOf,
  formatConflictTime,
  newerSide,
  sourceLabelOf,
  statusSentence,
  type CompactInput,
} from './compact-model';

function input(overrides: Partial<CompactInput> = {}): CompactInput {
  return {
    status: 'running',
    operation: 'copy',
    telemetry: progress(),
    result: null,
    skipped: 0,
    fileList: plannedFiles(4),
    conflict: null,
    error: null,
    cancelledInfo: null,
    destination: '/media/usb/Photos',
    percent: 37.5,
    speedMbps: 12.5,
    averageSpeedMbps: 10.1,
    remainingSecs: 20,
    elapsedSecs: 3,
    ...overrides,
  };
}

const complete = (overrides: Partial<CompactInput> = {}) =>
  input({
    status: 'complete',
    result: { totalFiles: 4, totalBytes: 400, elapsedSecs: 9, avgSpeedMbps: 8 },
    ...overrides,
  });

describe('the compact model', () => {
  it.each([
    ['running', {}, 'running', 'Copying'],
    [
      'running without telemetry or files',
      { telemetry: null, fileList: [] },
      'preparing',
      'Preparing',
    ],
    ['running at a conflict', { conflict: conflictOn(2) }, 'conflict', 'Needs your decision'],
    [
      'paused at a conflict',
      { status: 'paused', conflict: conflictOn(2) },
      'conflict',
      'Needs your decision',
    ],
    ['paused', { status: 'paused' }, 'paused', 'Paused'],
    ['idle', { status: 'idle' }, 'preparing', 'Preparing'],
    ['a link copy running', { operation: 'link' }, 'running', 'Linking'],
    [
      'a failed link copy',
      { operation: 'link', status: 'error' },
      'error',
      "Couldn't finish linking",
    ],
    [
      'a cancelled link copy',
      { operation: 'link', status: 'cancelled' },
      'cancelled',
      'Linking cancelled',
    ],
  ] as const)('reads %s', (_, change, phase, verb) => {
    expect(buildCompactModel(input(change as Partial<CompactInput>))).toMatchObject({
      phase,
      verb,
    });
  });

  it.each([
    ['/media/usb/Photos/', 'Photos'],
    ['d:\\', 'D:'],
    [null, 'destination'],
    ['', 'destination'],
    ['/', '/'],
  ])('labels the destination %s as %s', (destination, label) => {
    expect(destinationLabelOf(destination)).toBe(label);
  });

  it('names the sources by their distinct first segments', () => {
    expect(sourceLabelOf(plannedFiles(3))).toBe('docs');
    expect(
      sourceLabelOf([
        { name: 'a.txt', size: 1, index: 0 },
        { name: 'pics\\b.jpg', size: 1, index: 1 },
        { name: 'pics/c.jpg', size: 1, index: 2 },
      ]),
    ).toBe('2 items');
    expect(sourceLabelOf([])).toBe('');
  });

  it('counts a conflict from the files before it, never past the total', () => {
    const model = buildCompactModel(
      input({ conflict: conflictOn(3), telemetry: progress({ fileIndex: 1, bytesAccounted: 50 }) }),
    );
    expect(model).toMatchObject({ itemsDone: 3, bytesDone: 300, bytesTotal: 400, speedMbps: null });
    expect(buildCompactModel(input({ telemetry: progress({ fileIndex: 9 }) })).itemsDone).toBe(4);
  });

  it('keeps a paused copy at the conflict the engine waits on, answered or not shown', () => {
    const model = buildCompactModel(
      input({
        status: 'paused',
        waitingConflict: conflictOn(3),
        telemetry: progress({ fileIndex: 1, bytesAccounted: 50 }),
      }),
    );
    expect(model).toMatchObject({ phase: 'paused', itemsDone: 3, bytesDone: 300 });
  });

  it('clamps the percentage and keeps speed and time left to a running copy', () => {
    expect(buildCompactModel(input({ percent: Number.NaN })).percent).toBe(0);
    expect(buildCompactModel(input({ percent: 120 })).percent).toBe(100);
    expect(buildCompactModel(input({ status: 'paused' }))).toMatchObject({
      speedMbps: null,
      remainingSecs: null,
      averageSpeedMbps: 10.1,
    });
  });

  it('tells a finished copy in one sentence', () => {
    const oneFile = complete({
      fileList: plannedFiles(1),
      telemetry: progress({ totalFiles: 1, totalBytes: 100 }),
    });
    expect(completedSentence(buildCompactModel(oneFile))).toBe('Copied 1 item to Photos');
    const someSkipped = buildCompactModel(complete({ skipped: 1 }));
    expect(completedSentence(someSkipped)).toBe('Copied 3 items to Photos · 1 item skipped');
    const allSkipped = buildCompactModel(
      complete({ skipped: 3, fileList: plannedFiles(3), telemetry: progress({ totalFiles: 3 }) }),
    );
    expect(allSkipped).toMatchObject({
      verb: 'Nothing copied',
      completed: { copied: 0, skipped: 3 },
      percent: 100,
    });
    expect(statusSentence(allSkipped)).toBe('Nothing copied · 3 items skipped');
  });

  it('keeps the failure, the cancel record and no current file once a copy has ended', () => {
    const failed = buildCompactModel(input({ status: 'error', error: failure({ kind: 'gps' }) }));
    expect(failed).toMatchObject({
      currentFile: null,
      error: { file: 'file-2.txt', kind: 'gps' },
    });
    expect(statusSentence(failed)).toBe('Transfer failed: file-2.txt');
    const refused = buildCompactModel(input({ status: 'error', error: failure({ file: '' }) }));
    expect(refused.error?.file).toBe('file-1.txt');
    const stopped = buildCompactModel(
      input({
        status: 'cancelled',
        cancelledInfo: cancelled({ filesCompleted: 3, totalFiles: 10 }),
      }),
    );
    expect(stopped).toMatchObject({
      itemsDone: 3,
      cancelled: { filesCompleted: 3, totalFiles: 10 },
    });
  });

  it.each([
    [
      'a file failing before any progress',
      { telemetry: null, error: failure({ fileIndex: 3 }) },
      3,
    ],
    ['a file failing behind the progress shown', { error: failure({ fileIndex: 2 }) }, 2],
    [
      'a source missing while planning',
      { telemetry: null, fileList: [], error: failure({ fileIndex: 3 }) },
      0,
    ],
    [
      'a refused copy',
      { telemetry: progress({ fileIndex: 1 }), error: failure({ fileIndex: -1 }) },
      1,
    ],
  ] as const)('counts the files finished before %s', (_, overrides, itemsDone) => {
    const model = buildCompactModel(input({ status: 'error', ...overrides }));
    expect(model.itemsDone).toBe(itemsDone);
  });

  it.each([
    [1_000, 998, null],
    [1_000, 997, 'incoming'],
    [997, 1_000, 'existing'],
  ] as const)('finds incoming %i against existing %i newer: %s', (src, dst, side) => {
    expect(newerSide(conflictOn(0, { srcModifiedEpoch: src, dstModifiedEpoch: dst }))).toBe(side);
  });

  it('dates a conflict today, yesterday or by its day', () => {
    const now = new Date(2026, 2, 10, 12, 0);
    const at = (date: Date) => formatConflictTime(date.getTime() / 1000, now);
    expect(at(new Date(2026, 2, 10, 0, 5))).toMatch(/^Today /);
    expect(at(new Date(2026, 2, 9, 0, 5))).toMatch(/^Yesterday /);
    expect(at(new Date(2026, 2, 8, 23, 59))).toMatch(/2026, /);
  });
});
