import { cn } from '../../styles/cn';
import type { CardState } from '../../transfer/transfer-card-model';
import { fillShift } from '../live-activity/capsule-texts';
import { progressValue, progressValueText } from './transfer-card-texts';

const FILL: Record<CardState, string> = {
  running: 'bg-[var(--f-accent)]',
  paused: 'bg-[var(--f-caution-fill)]',
  conflict: 'bg-[var(--f-caution-fill)]',
  error: 'bg-[var(--f-critical)]',
  complete: 'bg-[var(--f-success)]',
  cancelled: 'bg-[var(--f-neutral)]',
};

/** The card's accessible progress bar: a fill shifted left by what is still to do. */
export function TransferProgressBar({
  percent,
  state,
  label = 'Transfer progress',
}: {
  percent: number;
  state: CardState;
  label?: string;
}) {
  const value = progressValue(percent);
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
      aria-valuetext={progressValueText(percent, state)}
      data-state={state}
      className="relative h-1.5 w-full overflow-hidden rounded-full bg-[var(--f-track)] forced-colors:border forced-colors:border-[CanvasText] forced-colors:bg-[Canvas]"
    >
      <div
        className={cn(
          'h-full w-full rounded-full transition-[transform,background-color] duration-[260ms,200ms] ease-linear motion-reduce:transition-none forced-colors:bg-[Highlight]',
          FILL[state],
        )}
        style={{ transform: fillShift(value) }}
      />
    </div>
  );
}
