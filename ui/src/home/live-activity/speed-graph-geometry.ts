// The speed graph: the last 60 seconds of samples drawn in a 300 by 80 box, with gaps where the
// engine reported no speed.

import { liveSpeedNumber } from '../../transfer/format-speeds';
import type { ActivityPhase } from '../../transfer/activity-model';
import type { SpeedSample } from '../../transfer/speed-samples';

export const GRAPH_WIDTH = 300;
export const GRAPH_HEIGHT = 80;
const WINDOW_MS = 60_000;
const HEADROOM = 4;
const MIN_LABELLED_GAP = GRAPH_WIDTH * 0.08;

export interface GraphPoint {
  x: number;
  y: number;
}

export interface GraphGap {
  from: number;
  to: number;
  labelled: boolean;
}

export interface SpeedGraphShape {
  /** Runs of valid samples. */
  segments: GraphPoint[][];
  gaps: GraphGap[];
  top: number;
  topLabel: string;
  nowDot: GraphPoint | null;
  description: string;
}

const isValid = (sample: SpeedSample) =>
  Number.isFinite(sample.megabytesPerSecond) && sample.megabytesPerSecond >= 0;

/** The first of 1, 2, 5 and 10 times a power of ten that reaches the peak (at least 1). */
export function scaleTop(peak: number): number {
  const m = Math.max(peak, 1);
  const power = 10 ** Math.floor(Math.log10(m));
  return [1, 2, 5, 10].map((step) => step * power).find((top) => top >= m) ?? 10 * power;
}

/** "1.0 MB/s", "50.0 MB/s", "200 MB/s". */
export const graphSpeed = (speed: number) => `${liveSpeedNumber(speed) ?? '0.0'} MB/s`;

/** Null when the window holds no valid sample: the graph gives way to a note. */
export function speedGraphShape(
  samples: readonly SpeedSample[],
  phase: ActivityPhase,
): SpeedGraphShape | null {
  if (samples.length === 0) return null;
  const end = Math.max(...samples.map((sample) => sample.elapsedMs));
  const start = end - WINDOW_MS;
  const shown = samples.filter((sample) => sample.elapsedMs >= start);
  const valid = shown.filter(isValid);
  if (valid.length === 0) return null;

  const peak = Math.max(...valid.map((sample) => sample.megabytesPerSecond));
  const current = valid[valid.length - 1]!.megabytesPerSecond;
  const top = scaleTop(peak);
  const xOf = (sample: SpeedSample) => ((sample.elapsedMs - start) / WINDOW_MS) * GRAPH_WIDTH;
  const yOf = (speed: number) => GRAPH_HEIGHT - (speed / top) * (GRAPH_HEIGHT - HEADROOM);

  const segments: GraphPoint[][] = [];
  const gaps: GraphGap[] = [];
  let segment: GraphPoint[] | null = null;
  let gapFrom: number | null = null;
  let lastValidX: number | null = null;
  for (const sample of shown) {
    if (isValid(sample)) {
      const point = { x: xOf(sample), y: yOf(sample.megabytesPerSecond) };
      if (gapFrom !== null) {
        gaps.push({ from: gapFrom, to: point.x, labelled: point.x - gapFrom >= MIN_LABELLED_GAP });
        gapFrom = null;
      }
      if (!segment) segments.push((segment = []));
      segment.push(point);
      lastValidX = point.x;
    } else {
      segment = null;
      gapFrom ??= lastValidX ?? xOf(sample);
    }
  }
  if (gapFrom !== null) {
    gaps.push({
      from: gapFrom,
      to: GRAPH_WIDTH,
      labelled: GRAPH_WIDTH - gapFrom >= MIN_LABELLED_GAP,
    });
  }

  const newest = shown.reduce((a, b) => (b.elapsedMs >= a.elapsedMs ? b : a));
  const nowDot =
    phase === 'copying' && isValid(newest)
      ? { x: xOf(newest), y: yOf(newest.megabytesPerSecond) }
      : null;

  return {
    segments,
    gaps,
    top,
    topLabel: graphSpeed(top),
    nowDot,
    description: `Speed over the last 60 seconds. Current ${graphSpeed(current)}, peak ${graphSpeed(peak)}.${phase === 'paused' ? ' Paused.' : ''}`,
  };
}

export function emptyGraphText(phase: ActivityPhase): string {
  return phase === 'paused' ? 'Paused · no speed data yet' : 'Waiting for transfer data';
}

/** A segment's line as SVG points. */
export const linePoints = (points: readonly GraphPoint[]) =>
  points.map(({ x, y }) => `${round(x)},${round(y)}`).join(' ');

/** A segment's area down to the bottom edge, as an SVG path. */
export function areaPath(points: readonly GraphPoint[]): string {
  if (points.length === 0) return '';
  const first = points[0]!;
  const last = points[points.length - 1]!;
  const line = points.map(({ x, y }) => `L${round(x)},${round(y)}`).join(' ');
  return `M${round(first.x)},${GRAPH_HEIGHT} ${line} L${round(last.x)},${GRAPH_HEIGHT} Z`;
}

const round = (value: number) => Number(value.toFixed(2));
