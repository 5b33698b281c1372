import { cn } from '../../styles/cn';
import {
  barValueText,
  capsuleBadge,
  capsuleMeta,
  capsuleTitle,
  capsuleTooltip,
  fillShift,
  shownPercent,
  type CapsuleDetail,
  type CapsuleStatus,
} from './capsule-texts';

export interface ProgressCapsuleProps {
  destination: string;
  percent: number | null;
  status: CapsuleStatus;
  copiedCount: number | null;
  detail?: CapsuleDetail | undefined;
  onPause(): void;
  onResume(): void;
  onCancel(): void;
  onOpenDetails(): void;
  onMiniWindow?: (() => void) | undefined;
}

/** The running copy in one capsule: title, badge, bar, meta line and its buttons. */
export function ProgressCapsule(props: ProgressCapsuleProps) {
  const { status, percent, copiedCount, destination } = props;
  const shown = shownPercent(percent);
  const title = capsuleTitle(status, destination, copiedCount);
  const badge = capsuleBadge(status, percent, copiedCount);
  const meta = capsuleMeta(status, props.detail);
  const steerable = status === 'running' || status === 'paused' || status === 'conflict';
  const nothingCopied = status === 'complete' && copiedCount === 0;
  return (
    <section
      aria-label="Transfer progress"
      className="relative z-10 min-h-[132px] rounded-[48px] bg-[image:var(--f-panel-rim)] p-[5px] shadow-[0_14px_28px_var(--f-shadow)] forced-colors:border forced-colors:border-[CanvasText] forced-colors:bg-[Canvas]"
    >
      <div className="flex min-h-[122px] flex-col rounded-[42px] bg-[image:var(--f-panel)] bg-[var(--f-surface)] px-[22px] pt-4 pb-[15px] shadow-[inset_0_2px_6px_#0007] forced-colors:bg-[Canvas]">
        <div className="flex items-center justify-between gap-3">
          <h3
            title={capsuleTooltip(status, destination, copiedCount)}
            className={cn(
              'truncate text-[15px] font-medium [text-shadow:0_1px_2px_#000]',
              status === 'error' ? 'text-[var(--f-danger)]' : 'text-[var(--f-text)]',
            )}
          >
            {title}
          </h3>
          <span
            title={badge.tooltip ?? undefined}
            className={cn(
              'min-w-[46px] shrink-0 rounded-full border border-[color-mix(in_srgb,var(--f-accent)_55%,transparent)] px-2 py-0.5 text-center text-[12px] font-semibold tabular-nums',
              status === 'conflict' ? 'text-[var(--f-warn)]' : 'text-[var(--f-accent-text)]',
            )}
          >
            {badge.text}
          </span>
        </div>
        <div
          role="progressbar"
          aria-label="Copy progress"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={shown === null ? undefined : shown}
          aria-valuetext={barValueText(percent)}
          className={cn(
            'mt-3 mb-[13px] h-[11px] overflow-hidden rounded-lg bg-[var(--f-track)] shadow-[inset_0_1px_3px_#000a]',
            shown === null &&
              'bg-[repeating-linear-gradient(135deg,color-mix(in_srgb,var(--f-fill)_35%,transparent)_0_6px,transparent_6px_12px)]',
          )}
        >
          {shown !== null && (
            <div
              className={cn(
                'h-full w-full rounded-lg bg-[var(--f-fill)] shadow-[0_0_8px_color-mix(in_srgb,var(--f-accent)_50%,transparent)] transition-transform duration-300 ease-out forced-colors:bg-[Highlight]',
                status === 'error' && 'bg-[var(--f-danger)]',
                status === 'paused' && 'saturate-[0.3] brightness-[0.85]',
                nothingCopied && 'bg-[var(--f-text-muted)] opacity-45 shadow-none',
              )}
              style={{ transform: fillShift(shown) }}
            />
          )}
        </div>
        {meta && (
          <div className="mb-2 flex justify-between gap-3 text-xs text-[var(--f-text-muted)] tabular-nums">
            <span className="shrink-0">{meta.left}</span>
            {meta.file && (
              <span className="truncate" title={meta.file}>
                {meta.file}
              </span>
            )}
          </div>
        )}
        <div className="mt-auto flex flex-wrap gap-[9px]">
          {status === 'running' && (
            <button type="button" className="f-button" data-own-sound="" onClick={props.onPause}>
              Pause
            </button>
          )}
          {status === 'paused' && (
            <button
              type="button"
              className="f-button"
              data-variant="primary"
              data-own-sound=""
              onClick={props.onResume}
            >
              Resume
            </button>
          )}
          {steerable && (
            <button type="button" className="f-button" onClick={props.onCancel}>
              Cancel
            </button>
          )}
          <button type="button" className="f-button" onClick={props.onOpenDetails}>
            View details
          </button>
          {steerable && props.onMiniWindow && (
            <button
              type="button"
              className="f-button"
              title="Show this copy in the mini window instead"
              onClick={props.onMiniWindow}
            >
              Mini window
            </button>
          )}
        </div>
      </div>
    </section>
  );
}
