import { describe, expect, it } from 'vitest';
import type { ActivityRow } from '../../transfer/activity-model';
import type { SpeedSample } from '../../transfer/speed-samples';
import { barValueText, capsuleBadge, capsuleMeta, capsuleTitle, fillShift } from './capsule-texts';
import {
  countsText,
  fileTypeOf,
  resultBarParts,
  rowStatusWord,
  shownRows,
} from './live-activity-texts';
import { scaleTop, speedGraphShape } from './speed-graph-geometry';

describe('capsule', () => {
  it.each([
    ['running', '/media/usb/Photos', null, 'Copying to Photos'],
    ['paused', '/media/usb/Photos', null, 'Paused · Photos'],
    ['conflict', '/media/usb/Photos', null, 'Needs your choice · Photos'],
    ['error', '/media/usb/Photos', null, 'Copy stopped · Photos'],
    ['cancelled', '/media/usb/Photos', null, 'Cancelled · Photos'],
    ['complete', '/media/usb/Photos', 0, 'Nothing copied'],
    ['complete', '/media/usb/Photos', 3, 'Copied to Photos'],
    ['running', '/', null, 'Copying to /'],
  ] as const)('titles %s to %s', (status, destination, copied, title) => {
    expect(capsuleTitle(status, destination, copied)).toBe(title);
  });

  it.each([
    ['unknown percent', 'running', null, null, '…', 'Progress unknown'],
    ['130 %', 'running', 130, null, '100%', null],
    ['-5 %', 'running', -5, null, '0%', null],
    ['42.6 %', 'paused', 42.6, null, '43%', null],
    ['complete with 1,204 copied', 'complete', 100, 1204, '1,204 copied', null],
  ] as const)('badge for %s', (_name, status, percent, copied, text, tooltip) => {
    expect(capsuleBadge(status, percent, copied)).toEqual({ text, tooltip });
  });

  it('writes the bar and its shift', () => {
    expect(barValueText(null)).toBe('Progress unknown');
    expect(barValueText(66.66)).toBe('67%');
    expect(fillShift(33.3333)).toBe('translateX(-66.667%)');
    expect(fillShift(100)).toBe('translateX(-0%)');
  });

  it('shows the meta line only while running or paused, the time left only while running', () => {
    const detail = { bytesDone: 512, totalBytes: 2048, remainingSeconds: 75, currentFile: 'a.jpg' };
    expect(capsuleMeta('running', detail)).toEqual({
      left: '512 B of 2.00 KB · About 1 min',
      file: 'a.jpg',
    });
    expect(capsuleMeta('paused', detail)?.left).toBe('512 B of 2.00 KB');
    expect(capsuleMeta('complete', detail)).toBeNull();
    expect(capsuleMeta('running', undefined)).toBeNull();
  });
});

describe('speed graph', () => {
  const sample = (seconds: number, speed: number): SpeedSample => ({
    elapsedMs: seconds * 1000,
    megabytesPerSecond: speed,
    phase: 'copying',
  });

  it.each([
    [0.4, 1],
    [37, 50],
    [120, 200],
    [950, 1000],
    [1000, 1000],
  ])('scales a peak of %d to %d', (peak, top) => {
    expect(scaleTop(peak)).toBe(top);
  });

  it('keeps the last 60 seconds and places samples in the 300 by 80 box', () => {
    const shape = speedGraphShape([sample(0, 99), sample(30, 40), sample(90, 20)], 'copying')!;
    expect(shape.segments).toEqual([
      [
        { x: 0, y: 80 - (40 / 50) * 76 },
        { x: 300, y: 80 - (20 / 50) * 76 },
      ],
    ]);
    expect(shape.topLabel).toBe('50.0 MB/s');
    expect(shape.nowDot).toEqual({ x: 300, y: 80 - (20 / 50) * 76 });
    expect(shape.description).toBe(
      'Speed over the last 60 seconds. Current 20.0 MB/s, peak 40.0 MB/s.',
    );
  });

  it('scales speeds of 0 to 1 MB/s and says when paused', () => {
    const shape = speedGraphShape([sample(1, 0), sample(2, 0)], 'paused')!;
    expect(shape.topLabel).toBe('1.0 MB/s');
    expect(shape.nowDot).toBeNull();
    expect(shape.description.endsWith(' Paused.')).toBe(true);
  });

  it('opens a "No data" band from the last valid sample to the next, labelled when wide enough', () => {
    const shape = speedGraphShape(
      [sample(0, 5), sample(3, NaN), sample(6, 5), sample(30, -1), sample(60, 5)],
      'copying',
    )!;
    expect(shape.segments).toHaveLength(3);
    expect(shape.gaps).toEqual([
      { from: 0, to: 30, labelled: true },
      { from: 30, to: 300, labelled: true },
    ]);
    const narrow = speedGraphShape([sample(54, 5), sample(56, NaN), sample(60, 5)], 'copying')!;
    expect(narrow.gaps).toEqual([{ from: 270, to: 300, labelled: true }]);
    const tiny = speedGraphShape([sample(56, 5), sample(57, NaN), sample(60, 5)], 'copying')!;
    expect(tiny.gaps[0]?.labelled).toBe(false);
  });

  it('runs a band to the right edge when no valid sample follows, and draws no dot', () => {
    const shape = speedGraphShape([sample(0, 5), sample(60, NaN)], 'copying')!;
    expect(shape.gaps).toEqual([{ from: 0, to: 300, labelled: true }]);
    expect(shape.nowDot).toBeNull();
  });

  it('gives way to a note without valid samples', () => {
    expect(speedGraphShape([], 'copying')).toBeNull();
    expect(speedGraphShape([sample(1, NaN)], 'copying')).toBeNull();
  });
});

describe('panel texts', () => {
  it.each([
    [
      'a complete total',
      { copied: 1204, skipped: 2, failed: 0, cancelled: 0, total: 1206 },
      true,
      '1,204 copied · 2 skipped · 0 failed · of 1,206 files',
    ],
    [
      'one file',
      { copied: 1, skipped: 0, failed: 0, cancelled: 0, total: 1 },
      true,
      '1 copied · 0 skipped · 0 failed · of 1 file',
    ],
    [
      'a cancelled file and no complete total',
      { copied: 1, skipped: 0, failed: 0, cancelled: 1, total: 4 },
      false,
      '1 copied · 0 skipped · 0 failed · 1 cancelled · Total unavailable',
    ],
  ])('counts %s', (_name, counts, complete, text) => {
    expect(countsText(counts, complete)).toBe(text);
  });

  it('divides the result bar by the total, or by the counts when they exceed it', () => {
    const counts = { copied: 2, skipped: 1, failed: 1, cancelled: 0, total: 8 };
    expect(resultBarParts(counts, true).map((part) => part.percent)).toEqual([25, 12.5, 12.5, 0]);
    expect(resultBarParts({ ...counts, total: 3 }, true).map((part) => part.percent)).toEqual([
      50, 25, 25, 0,
    ]);
    expect(resultBarParts(counts, false)[0]?.percent).toBe(50);
    expect(resultBarParts({ ...counts, copied: 0, skipped: 0, failed: 0 }, false)).toEqual([]);
  });

  it('shows four rows at most: the last three finished ones and the active one', () => {
    const row = (i: number, status: ActivityRow['status'] = 'copied'): ActivityRow => ({
      fileId: String(i),
      name: `f${i}`,
      relativePath: `f${i}`,
      status,
      percent: status === 'copying' ? 41.6 : 100,
      error: null,
    });
    const recent = Array.from({ length: 50 }, (_, i) => row(i));
    const rows = shownRows({ recent, active: row(50, 'copying') });
    expect(rows.map((r) => r.fileId)).toEqual(['47', '48', '49', '50']);
    expect(rowStatusWord(rows[3]!)).toBe('42%');
    expect(rowStatusWord(rows[0]!)).toBe('Copied');
  });

  it.each([
    ['IMG_1.JPG', 'image'],
    ['clip.mts', 'video'],
    ['notes.md', 'text'],
    ['archive.zip', 'other'],
    ['jpg', 'other'],
  ])('takes %s for a %s', (name, type) => {
    expect(fileTypeOf(name)).toBe(type);
  });
});
