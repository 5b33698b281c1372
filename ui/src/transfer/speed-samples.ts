// The speed graph's samples: the engine's smoothed speed over the last 60 seconds of active time.
// Progress that wrote no new bytes (pauses, conflicts, skipped files, links) adds no sample, so
// the graph shows a gap there instead of a made-up speed.

import type { TransferProgress } from './transfer-events';

export interface SpeedSample {
  /** Active time of the sample in milliseconds. */
  elapsedMs: number;
  megabytesPerSecond: number;
  phase: 'copying';
}

export interface SpeedTrack {
  samples: readonly SpeedSample[];
  /** The highest `bytesCopied` seen in this copy. */
  highestBytesCopied: number;
  /** The highest speed seen in this copy, null before the first sample. */
  peakMBps: number | null;
}

const WINDOW_MS = 60_000;

export const EMPTY_SPEED_TRACK: SpeedTrack = Object.freeze({
  samples: Object.freeze([]) as readonly SpeedSample[],
  highestBytesCopied: 0,
  peakMBps: null,
});

/** The track after a new progress; the same track when it moved no bytes. */
export function appendSpeedSample(track: SpeedTrack, progress: TransferProgress): SpeedTrack {
  const highestBefore = track.highestBytesCopied;
  if (!(progress.bytesCopied > highestBefore)) return track;
  const elapsedMs = progress.activeElapsedSecs * 1000;
  const kept = track.samples.filter((sample) => sample.elapsedMs >= elapsedMs - WINDOW_MS);
  return {
    samples: [...kept, { elapsedMs, megabytesPerSecond: progress.speedMbps, phase: 'copying' }],
    highestBytesCopied: progress.bytesCopied,
    peakMBps: Math.max(track.peakMBps ?? 0, progress.speedMbps),
  };
}
