import { useId } from 'react';
import type { ActivityPhase } from '../../transfer/activity-model';
import type { SpeedSample } from '../../transfer/speed-samples';
import {
  areaPath,
  emptyGraphText,
  GRAPH_HEIGHT,
  GRAPH_WIDTH,
  linePoints,
  speedGraphShape,
} from './speed-graph-geometry';

const percentX = (x: number) => `${(x / GRAPH_WIDTH) * 100}%`;
const percentY = (y: number) => `${(y / GRAPH_HEIGHT) * 100}%`;

/** The copy's speed over the last 60 seconds of active time. */
export function SpeedGraph({
  samples,
  phase,
}: {
  samples: readonly SpeedSample[];
  phase: ActivityPhase;
}) {
  const fillId = `f-graph-fill-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const shape = speedGraphShape(samples, phase);
  if (!shape) {
    return (
      <div className="flex h-[72px] items-center justify-center rounded-xl border border-dashed border-[color-mix(in_srgb,var(--f-text-muted)_40%,transparent)] text-xs text-[var(--f-text-muted)]">
        {emptyGraphText(phase)}
      </div>
    );
  }
  return (
    <div>
      <div
        role="img"
        aria-label={shape.description}
        className="relative h-[72px] overflow-hidden rounded-xl bg-[radial-gradient(ellipse_at_50%_120%,color-mix(in_srgb,var(--f-accent)_28%,transparent),transparent_70%),var(--f-track)] shadow-[inset_0_1px_4px_#0008]"
      >
        <svg
          viewBox={`0 0 ${GRAPH_WIDTH} ${GRAPH_HEIGHT}`}
          preserveAspectRatio="none"
          className="absolute inset-0 size-full"
          aria-hidden
        >
          <defs>
            <linearGradient id={fillId} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor="var(--f-accent)" stopOpacity="0.42" />
              <stop offset="100%" stopColor="var(--f-accent)" stopOpacity="0" />
            </linearGradient>
          </defs>
          <g
            stroke="color-mix(in srgb, var(--f-accent) 16%, transparent)"
            strokeDasharray="3 3"
            vectorEffect="non-scaling-stroke"
          >
            {[0.25, 0.5, 0.75].map((at) => (
              <line
                key={at}
                x1={GRAPH_WIDTH * at}
                x2={GRAPH_WIDTH * at}
                y1={0}
                y2={GRAPH_HEIGHT}
                vectorEffect="non-scaling-stroke"
              />
            ))}
            <line
              x1={0}
              x2={GRAPH_WIDTH}
              y1={GRAPH_HEIGHT / 2}
              y2={GRAPH_HEIGHT / 2}
              vectorEffect="non-scaling-stroke"
            />
          </g>
          {shape.segments.map((points, i) => (
            <g key={i}>
              <path d={areaPath(points)} fill={`url(#${fillId})`} />
              <polyline
                points={linePoints(points)}
                fill="none"
                stroke="var(--f-accent)"
                strokeWidth={1.8}
                strokeLinejoin="round"
                strokeLinecap="round"
                vectorEffect="non-scaling-stroke"
                style={{ filter: 'drop-shadow(0 0 3px var(--f-accent))' }}
              />
            </g>
          ))}
        </svg>
        {shape.gaps.map((gap, i) => (
          <div
            key={i}
            className="absolute inset-y-0 flex items-center justify-center border-x border-dashed border-[color-mix(in_srgb,var(--f-text-muted)_35%,transparent)] bg-[repeating-linear-gradient(135deg,color-mix(in_srgb,var(--f-text-muted)_16%,transparent)_0_4px,transparent_4px_8px)]"
            style={{ left: percentX(gap.from), width: percentX(gap.to - gap.from) }}
          >
            {gap.labelled && (
              <span className="text-[9.5px] tracking-wide text-[var(--f-text-muted)] uppercase">
                No data
              </span>
            )}
          </div>
        ))}
        <span className="absolute top-1.5 left-1.5 rounded-md bg-[color-mix(in_srgb,var(--f-track)_70%,transparent)] px-1.5 text-[10px] text-[var(--f-text-muted)]">
          {shape.topLabel}
        </span>
        {shape.nowDot && (
          <span
            className="absolute size-[7px] -translate-x-1/2 -translate-y-1/2 rounded-full bg-white shadow-[0_0_0_2px_var(--f-accent),0_0_10px_var(--f-accent)]"
            style={{ left: percentX(shape.nowDot.x), top: percentY(shape.nowDot.y) }}
          />
        )}
      </div>
      <div className="mt-1 flex justify-between text-[10.5px] text-[var(--f-text-muted)]">
        <span>60 s ago</span>
        <span>now</span>
      </div>
    </div>
  );
}
