import { describe, expect, it } from 'vitest';
import {
  conflictPosition,
  overallPercent,
  timeLeftSeconds,
  totalFilesOf,
  transferFigures,
} from './progress-figures';
import { complete, conflictOn, plannedFiles, progress } from './transfer-fixtures';
import { IDLE_SESSION, type TransferSessionState } from './transfer-session';

// Ten files: the first three hold 300 of the 1,000 bytes.
const plan = [100, 100, 100, 50, 50, 100, 100, 100, 200, 100].map((size, index) => ({
  name: `f${index}`,
  size,
  index,
}));

describe('conflictPosition', () => {
  it.each([
    ['no conflict', null, plan, { files: 0, bytes: 0 }],
    ['a conflict on file 3', conflictOn(3), plan, { files: 3, bytes: 300 }],
    ['a conflict on file 0', conflictOn(0), plan, { files: 0, bytes: 0 }],
    ['a negative file number', conflictOn(-2), plan, { files: 0, bytes: 0 }],
    ['an empty plan', conflictOn(3), [], { files: 3, bytes: 0 }],
  ])('with %s', (_name, conflict, files, position) => {
    expect(conflictPosition(conflict, files)).toEqual(position);
  });
});

describe('overallPercent', () => {
  it.each([
    ['a completed copy', true, null, plan, null, 100],
    ['no progress', false, null, plan, null, 0],
    ['a progress with no files', false, progress({ totalFiles: 0 }), plan, null, 0],
    ['bytes accounted', false, progress({ bytesAccounted: 250, totalBytes: 1000 }), plan, null, 25],
    [
      'more bytes than the total',
      false,
      progress({ bytesAccounted: 1200, totalBytes: 1000 }),
      plan,
      null,
      100,
    ],
    ['negative bytes', false, progress({ bytesAccounted: -5, totalBytes: 1000 }), plan, null, 0],
    [
      'the plan total when progress has none',
      false,
      progress({ bytesAccounted: 500, totalBytes: 0 }),
      plan,
      null,
      50,
    ],
    ['a conflict before any progress', false, null, plan, conflictOn(3), 30],
    [
      'a conflict behind the progress',
      false,
      progress({ bytesAccounted: 600, totalBytes: 1000 }),
      plan,
      conflictOn(3),
      60,
    ],
    [
      'a conflict ahead of the progress',
      false,
      progress({ bytesAccounted: 100, totalBytes: 1000 }),
      plan,
      conflictOn(3),
      30,
    ],
    ['a conflict in an empty plan', false, null, [], conflictOn(3), 0],
    ['a conflict in a plan of empty files', false, null, plannedFiles(4, 0), conflictOn(1), 25],
  ])('with %s', (_name, completed, last, files, conflict, percent) => {
    expect(overallPercent(completed, last, files, conflict)).toBe(percent);
  });

  it('goes by files in a plan of one empty file', () => {
    const files = plannedFiles(1, 0);
    const atStart = progress({ fileIndex: 0, totalFiles: 1, bytesAccounted: 0, totalBytes: 0 });
    expect(overallPercent(false, atStart, files, null)).toBe(0);
    expect(overallPercent(true, atStart, files, null)).toBe(100);
    const halfway = progress({ fileIndex: 1, totalFiles: 2, bytesAccounted: 0, totalBytes: 0 });
    expect(overallPercent(false, halfway, plannedFiles(2, 0), null)).toBe(50);
  });
});

describe('totalFilesOf', () => {
  it.each([
    ['the progress', progress({ totalFiles: 9 }), complete({ totalFiles: 8 }), 9],
    ['the completion', null, complete({ totalFiles: 8 }), 8],
    ['the plan', null, null, 10],
  ])('takes %s first', (_name, last, result, total) => {
    expect(totalFilesOf(last, result, plan)).toBe(total);
  });
});

describe('timeLeftSeconds', () => {
  const left10MB = progress({ bytesAccounted: 0, totalBytes: 10 * 1_048_576 });
  it.each<[string, number, ReturnType<typeof progress> | null, number | null]>([
    ['2 MB/s and 10 MB left', 2, left10MB, 5],
    ['a speed of 0', 0, left10MB, null],
    ['a negative speed', -1, left10MB, null],
    ['no speed', NaN, left10MB, null],
    ['no progress', 2, null, null],
    ['more accounted than planned', 2, progress({ bytesAccounted: 20, totalBytes: 10 }), 0],
  ])('with %s', (_name, speed, last, seconds) => {
    expect(timeLeftSeconds(speed, last)).toBe(seconds);
  });
});

describe('transferFigures', () => {
  const running: TransferSessionState = {
    ...IDLE_SESSION,
    status: 'running',
    fileList: plan,
    telemetry: progress({
      speedMbps: 2,
      avgSpeedMbps: 1.5,
      bytesAccounted: 0,
      totalBytes: 10 * 1_048_576,
    }),
    elapsedSecs: 1.25,
  };

  it('shows the engine speed and the time left while copying', () => {
    expect(transferFigures(running, false)).toEqual({
      displayedSpeedMbps: 2,
      averageSpeedMbps: 1.5,
      overallPercent: 0,
      totalFiles: 4,
      timeLeftSecs: 5,
      activeSecs: 1.25,
    });
  });

  it.each<[string, Partial<TransferSessionState>, boolean]>([
    ['paused', { status: 'paused' }, false],
    ['a conflict is shown', {}, true],
    ['failed', { status: 'error' }, false],
    ['cancelled', { status: 'cancelled' }, false],
    ['the completion totals arrived', { result: complete() }, false],
  ])('shows no speed and no time left when %s', (_name, change, shown) => {
    const figures = transferFigures({ ...running, ...change }, shown);
    expect(figures.displayedSpeedMbps).toBe(0);
    expect(figures.timeLeftSecs).toBeNull();
  });

  it('takes the completed totals', () => {
    const done = {
      ...running,
      status: 'complete' as const,
      result: complete({ avgSpeedMbps: 9.8 }),
    };
    expect(transferFigures(done, false)).toMatchObject({
      averageSpeedMbps: 9.8,
      overallPercent: 100,
    });
    expect(transferFigures(IDLE_SESSION, false)).toMatchObject({
      displayedSpeedMbps: 0,
      averageSpeedMbps: 0,
      totalFiles: 0,
    });
  });
});
