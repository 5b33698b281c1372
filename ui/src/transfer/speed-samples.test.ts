import { describe, expect, it } from 'vitest';
import { appendSpeedSample, EMPTY_SPEED_TRACK } from './speed-samples';
import { progress } from './transfer-fixtures';

const at = (seconds: number, bytesCopied: number, speedMbps: number) =>
  progress({ activeElapsedSecs: seconds, bytesCopied, speedMbps });

describe('appendSpeedSample', () => {
  it('adds a sample and raises the peak when bytes moved', () => {
    const track = [at(1, 100, 5), at(2, 200, 9), at(3, 300, 7)].reduce(
      appendSpeedSample,
      EMPTY_SPEED_TRACK,
    );
    expect(track.samples).toEqual([
      { elapsedMs: 1000, megabytesPerSecond: 5, phase: 'copying' },
      { elapsedMs: 2000, megabytesPerSecond: 9, phase: 'copying' },
      { elapsedMs: 3000, megabytesPerSecond: 7, phase: 'copying' },
    ]);
    expect(track).toMatchObject({ peakMBps: 9, highestBytesCopied: 300 });
  });

  it.each([
    ['the same bytes', 100],
    ['fewer bytes (a file tried again)', 50],
  ])('adds nothing for a progress with %s', (_name, bytes) => {
    const track = appendSpeedSample(EMPTY_SPEED_TRACK, at(1, 100, 5));
    expect(appendSpeedSample(track, at(2, bytes, 0))).toBe(track);
  });

  it('drops samples older than 60 s of active time when the next is added', () => {
    let track = appendSpeedSample(EMPTY_SPEED_TRACK, at(0.5, 10, 1));
    track = appendSpeedSample(track, at(60, 20, 2));
    expect(track.samples).toHaveLength(2);
    track = appendSpeedSample(track, at(60.6, 30, 3));
    expect(track.samples.map((sample) => sample.elapsedMs)).toEqual([60_000, 60_600]);
  });

  it('starts the peak from 0', () => {
    expect(appendSpeedSample(EMPTY_SPEED_TRACK, at(1, 10, 0)).peakMBps).toBe(0);
  });
});
