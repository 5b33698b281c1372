import {
  Ban,
  ChevronDown,
  ChevronUp,
  CircleCheck,
  CircleMinus,
  CircleX,
  File,
  FileText,
  Film,
  Gauge,
  Hourglass,
  Image,
  LoaderCircle,
  Timer,
  TrendingUp,
  type LucideIcon,
} from 'lucide-react';
import { skipReasonLines } from '../../history/copy-summary-texts';
import { cn } from '../../styles/cn';
import { liveSpeedNumber, SPEED_UNKNOWN } from '../../transfer/format-speeds';
import type { ActivityModel, ActivityRow } from '../../transfer/activity-model';
import {
  connectionNotice,
  countsText,
  fileTypeOf,
  resultBarParts,
  rowStatusWord,
  shownRows,
  statistics,
  type FileType,
  type Statistic,
} from './live-activity-texts';
import { SpeedGraph } from './SpeedGraph';

/** The activity without its per-file outcome list, which the panel does not read (the floating F
 * receives the activity without it). */
export type LiveActivity = Omit<ActivityModel, 'outcomes'>;

export interface LiveActivityPanelProps {
  model: LiveActivity;
  expanded: boolean;
  onExpandedChange(expanded: boolean): void;
  onViewAll(): void;
}

const TYPE_ICONS: Record<FileType, LucideIcon> = {
  image: Image,
  video: Film,
  text: FileText,
  other: File,
};

const STATUS_LOOK: Record<ActivityRow['status'], { icon: LucideIcon; className: string }> = {
  copying: { icon: LoaderCircle, className: 'font-semibold text-[var(--f-accent-text)]' },
  copied: { icon: CircleCheck, className: 'text-[var(--f-tick)]' },
  skipped: { icon: CircleMinus, className: 'text-[var(--f-text-muted)]' },
  failed: { icon: CircleX, className: 'text-[var(--f-danger)]' },
  cancelled: { icon: Ban, className: 'text-[var(--f-text-muted)]' },
};

const STAT_ICONS: Record<Statistic['label'], LucideIcon> = {
  'Active time': Timer,
  Average: Gauge,
  Peak: TrendingUp,
  'Time left': Hourglass,
};

const RESULT_COLOURS = {
  copied: 'bg-[var(--f-tick)]',
  skipped: 'bg-[color-mix(in_srgb,var(--f-text-muted)_60%,transparent)]',
  failed: 'bg-[var(--f-danger)]',
  cancelled: 'bg-[color-mix(in_srgb,var(--f-warn)_70%,transparent)]',
};

/** What the copy is doing: speed, the last 60 seconds, the latest files, counts and figures. */
export function LiveActivityPanel({
  model,
  expanded,
  onExpandedChange,
  onViewAll,
}: LiveActivityPanelProps) {
  const notice = connectionNotice(model.connection);
  const counts = countsText(model.counts, model.totalsComplete);
  const reasons = skipReasonLines(model.skipReasons);
  return (
    <section
      aria-label="Live activity"
      className="mx-2 -mt-3.5 rounded-b-[28px] bg-[image:var(--f-panel-rim)] px-[5px] pb-[5px] shadow-[0_14px_28px_var(--f-shadow)]"
    >
      <div className="flex flex-col gap-3 rounded-b-[24px] bg-[image:var(--f-panel)] bg-[var(--f-surface)] px-4 pt-6 pb-4 text-[12.5px]">
        <div className="flex items-center justify-between gap-3">
          <button
            type="button"
            aria-expanded={expanded}
            onClick={() => onExpandedChange(!expanded)}
            className="flex items-center gap-1.5 text-[13.5px] font-semibold text-[var(--f-text)]"
          >
            Live activity
            {expanded ? (
              <ChevronUp className="size-4" aria-hidden />
            ) : (
              <ChevronDown className="size-4" aria-hidden />
            )}
          </button>
          <Readout speed={model.currentMBps} />
        </div>
        {notice && (
          <p role="status" className="text-xs text-[var(--f-warn)]">
            {notice}
          </p>
        )}
        {model.phase === 'complete' && model.counts.copied === 0 && (
          <p className="font-bold">Nothing copied</p>
        )}
        {!expanded ? (
          <p className="text-[var(--f-text-muted)]">{counts}</p>
        ) : (
          <>
            <SpeedGraph samples={model.samples} phase={model.phase} />
            <FileRows rows={shownRows(model)} />
            <ResultBar model={model} />
            <p>{counts}</p>
            {reasons.length > 0 && (
              <ul className="text-xs text-[var(--f-text-muted)]">
                {reasons.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            )}
            <dl className="grid grid-cols-2 gap-2 max-[300px]:grid-cols-1">
              {statistics(model).map((stat) => {
                const Icon = STAT_ICONS[stat.label];
                return (
                  // A list group holds only its term and value: the icon sits in the term,
                  // placed beside both.
                  <div key={stat.label} className="f-raised-row relative py-2 pr-2.5 pl-[34px]">
                    <dt className="text-[11px] text-[var(--f-text-muted)]">
                      <Icon
                        className="absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-[var(--f-accent-text)]"
                        aria-hidden
                      />
                      {stat.label}
                    </dt>
                    <dd className="min-w-0 text-[13px] font-semibold tabular-nums">{stat.value}</dd>
                  </div>
                );
              })}
            </dl>
            <button type="button" className="f-link self-start text-[12.5px]" onClick={onViewAll}>
              View all files
            </button>
          </>
        )}
      </div>
    </section>
  );
}

function Readout({ speed }: { speed: number | null }) {
  const number = liveSpeedNumber(speed);
  return (
    <span title="Current speed" className="flex items-baseline gap-1 tabular-nums">
      {number === null ? (
        <span className="text-[10.5px] text-[var(--f-text-muted)]">{SPEED_UNKNOWN}</span>
      ) : (
        <>
          <span className="text-[19px] font-semibold text-[var(--f-accent-text)] [text-shadow:0_0_10px_color-mix(in_srgb,var(--f-accent)_45%,transparent)]">
            {number}
          </span>
          <span className="text-[10.5px] text-[var(--f-text-muted)]">MB/s</span>
        </>
      )}
    </span>
  );
}

function FileRows({ rows }: { rows: ActivityRow[] }) {
  if (rows.length === 0) return null;
  return (
    <ul className="flex flex-col gap-1">
      {rows.map((row) => {
        const TypeIcon = TYPE_ICONS[fileTypeOf(row.name)];
        const look = STATUS_LOOK[row.status];
        const copying = row.status === 'copying';
        const percent = copying && row.percent !== null ? Math.min(100, row.percent) : null;
        return (
          <li
            key={row.fileId}
            className={cn(
              'relative flex items-center gap-2 overflow-hidden rounded-lg px-2 py-1.5',
              copying &&
                'border border-[color-mix(in_srgb,var(--f-accent)_35%,transparent)] bg-[color-mix(in_srgb,var(--f-accent)_10%,transparent)]',
            )}
          >
            <span className="flex size-6 shrink-0 items-center justify-center rounded-md bg-[var(--f-track)]">
              <TypeIcon className="size-3.5 text-[var(--f-text-muted)]" aria-hidden />
            </span>
            <span className="min-w-0 flex-1">
              <span className="block truncate" title={row.relativePath}>
                {row.name}
              </span>
              {row.error && (
                <span className="block text-[11.5px] text-[var(--f-danger)]">{row.error}</span>
              )}
            </span>
            <span className={cn('flex shrink-0 items-center gap-1 text-xs', look.className)}>
              <look.icon
                className={cn('size-3.5', copying && 'animate-spin motion-reduce:animate-none')}
                aria-hidden
              />
              {rowStatusWord(row)}
            </span>
            {percent !== null && (
              <span
                aria-hidden
                className="absolute bottom-0 left-0 h-[3px] bg-[var(--f-accent)]"
                style={{ width: `${percent}%` }}
              />
            )}
          </li>
        );
      })}
    </ul>
  );
}

function ResultBar({ model }: { model: LiveActivity }) {
  const parts = resultBarParts(model.counts, model.totalsComplete);
  if (parts.length === 0) return null;
  return (
    <div aria-hidden className="flex h-1.5 overflow-hidden rounded-full bg-[var(--f-track)]">
      {parts.map((part) => (
        <span
          key={part.kind}
          className={RESULT_COLOURS[part.kind]}
          style={{ width: `${part.percent}%` }}
        />
      ))}
    </div>
  );
}
