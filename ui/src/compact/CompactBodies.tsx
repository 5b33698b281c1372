import { Check, FolderOpen, Pause, Play, TriangleAlert } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { cn } from '../styles/cn';
import { explainFailure } from '../transfer/failure-explanation';
import { formatBytes, formatBytesOfTotal } from '../transfer/format-sizes';
import { formatSpeed } from '../transfer/format-speeds';
import { formatDuration, formatTimeLeft } from '../transfer/format-times';
import { formatCount, groupDigits } from '../transfer/format-count';
import type { ConflictAction } from '../transfer/transfer-events';
import {
  formatConflictTime,
  newerSide,
  nothingCopied,
  type CompactModel,
  type CompactPhase,
} from './compact-model';

const NBSP = '\u00a0';
const n = (value: number) => groupDigits(value);

export interface BodyActions {
  onPause(): void;
  onResume(): void;
  onCancel(): void;
  onResolve(action: ConflictAction, forAll: boolean): void;
  onExpand(): void;
  onDismiss(): void;
  onOpenFolder(): void;
}

const FILL: Record<CompactPhase, string> = {
  preparing: 'bg-[var(--f-accent)]',
  running: 'bg-[var(--f-accent)]',
  paused: 'bg-[var(--f-caution-fill)]',
  conflict: 'bg-[var(--f-caution-fill)]',
  error: 'bg-[var(--f-critical)]',
  complete: 'bg-[var(--f-success)]',
  cancelled: 'bg-[var(--f-neutral)]',
};

export function CompactProgressBar({ model }: { model: CompactModel }) {
  const preparing = model.phase === 'preparing';
  const value = Math.round(model.percent);
  return (
    <div
      role="progressbar"
      aria-label="Transfer progress"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={preparing ? undefined : value}
      aria-valuetext={preparing ? 'Preparing' : `${value} percent`}
      title={model.currentFile ?? undefined}
      data-phase={model.phase}
      className="relative h-1 w-full overflow-hidden rounded-full bg-[var(--f-track)] forced-colors:border forced-colors:border-[CanvasText]"
    >
      <div
        className={cn(
          'h-full rounded-full transition-[transform,background-color] duration-[260ms,220ms] ease-linear forced-colors:bg-[Highlight]',
          preparing ? 'fc-sweep w-[30%] motion-reduce:w-full motion-reduce:opacity-45' : 'w-full',
          FILL[model.phase],
        )}
        style={
          preparing
            ? undefined
            : { transform: `translateX(calc(-100% + max(4px, ${model.percent}%)))` }
        }
      />
    </div>
  );
}

/** Up to the last 28 speeds, drawn as a small filled line; nothing with fewer than 3. */
export function SpeedSparkline({ samples }: { samples: readonly number[] }) {
  if (samples.length < 3) return null;
  const top = Math.max(0.0001, ...samples);
  const points = samples.map((sample, i) => {
    const x = (i * 44) / (samples.length - 1);
    const y = 13 - (Math.max(0, sample) / top) * 12;
    return [x.toFixed(2), y.toFixed(2)] as const;
  });
  const line = points.map(([x, y]) => `${x},${y}`).join(' ');
  const last = points[points.length - 1]!;
  return (
    <svg
      aria-hidden
      width={44}
      height={14}
      viewBox="0 0 44 14"
      className="shrink-0"
      data-sparkline=""
    >
      <polygon points={`0,14 ${line} 44,14`} fill="var(--f-accent)" fillOpacity={0.14} />
      <polyline
        points={line}
        fill="none"
        stroke="var(--f-accent)"
        strokeWidth={1.25}
        strokeLinejoin="round"
        strokeLinecap="round"
      />
      <circle cx={last[0]} cy={last[1]} r={1.75} fill="var(--f-accent)" />
    </svg>
  );
}

export function CompactButton({
  kind = 'plain',
  children,
  className,
  ...props
}: {
  kind?: 'plain' | 'primary' | 'danger';
  children: ReactNode;
  ref?: React.Ref<HTMLButtonElement> | undefined;
} & React.ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button
      type="button"
      {...props}
      className={cn(
        'inline-flex h-7 items-center justify-center gap-1.5 rounded px-3 text-xs font-medium outline-offset-1 focus-visible:outline-2 focus-visible:outline-[var(--f-focus)] disabled:opacity-50',
        kind === 'primary'
          ? 'bg-[var(--f-accent)] text-[var(--f-on-accent)] hover:bg-[var(--f-accent-hover)] active:bg-[var(--f-accent-press)] forced-colors:bg-[Highlight]'
          : 'border border-[var(--f-stroke)] bg-[var(--f-control)] text-[var(--f-text-1)] hover:bg-[var(--f-control-hover)] active:bg-[var(--f-control-press)]',
        kind === 'danger' && 'hover:text-[var(--f-critical)]',
        className,
      )}
    >
      {children}
    </button>
  );
}

const caption = 'truncate text-xs text-[var(--f-text-3)]';
const strong = 'font-medium text-[var(--f-text-2)]';

function Counted({ model, tail }: { model: CompactModel; tail?: string }) {
  if (model.itemsTotal <= 0) return null;
  return (
    <>
      <b className={strong}>{n(model.itemsDone)}</b> of{' '}
      <b className={strong}>{n(model.itemsTotal)}</b>
      {tail}
    </>
  );
}

export function LiveBody({
  model,
  samples,
  actions,
}: {
  model: CompactModel;
  samples: readonly number[];
  actions: BodyActions;
}) {
  const { phase } = model;
  const percent = phase === 'preparing' ? 0 : Math.floor(model.percent);
  let right = formatTimeLeft(model.remainingSecs);
  if (phase === 'preparing') right = 'Counting files…';
  else if (phase === 'paused') right = 'Paused';
  let speed: ReactNode = NBSP;
  if (model.speedMbps !== null) {
    speed = (
      <>
        <SpeedSparkline samples={samples} />
        <span className="text-xs text-[var(--f-text-2)]">{formatSpeed(model.speedMbps)}</span>
      </>
    );
  } else if (phase === 'paused' && model.averageSpeedMbps !== null) {
    speed = `avg ${formatSpeed(model.averageSpeedMbps)}`;
  }
  return (
    <>
      <div className="flex items-end justify-between gap-3">
        <div className="min-w-0">
          <div className="font-[family-name:var(--f-font-display)] text-[30px] leading-8 font-semibold tracking-[-0.02em]">
            {percent}
            <span className="text-base font-normal text-[var(--f-text-2)]">%</span>
          </div>
          <div className={caption}>
            {model.bytesTotal > 0 ? formatBytesOfTotal(model.bytesDone, model.bytesTotal) : NBSP}
          </div>
        </div>
        <div className="flex min-w-0 flex-col items-end">
          <div className="text-[13px] font-medium">{right}</div>
          <div className="flex items-center gap-1.5 text-xs text-[var(--f-text-2)]">{speed}</div>
        </div>
      </div>
      <CompactProgressBar model={model} />
      <footer className="flex min-h-7 items-center justify-between gap-3">
        <div className={cn(caption, 'min-w-0')}>
          <Counted model={model} />
          {model.itemsTotal > 0 && model.currentFile ? ` · ${model.currentFile}` : ''}
        </div>
        <div className="flex shrink-0 gap-1.5">
          {phase === 'paused' ? (
            <CompactButton
              kind="primary"
              data-own-sound=""
              aria-keyshortcuts="Space"
              onClick={actions.onResume}
            >
              <Play className="size-3" aria-hidden />
              Resume
            </CompactButton>
          ) : (
            <CompactButton
              data-own-sound=""
              aria-keyshortcuts="Space"
              disabled={phase === 'preparing'}
              onClick={actions.onPause}
            >
              <Pause className="size-3" aria-hidden />
              Pause
            </CompactButton>
          )}
          <CompactButton kind="danger" onClick={actions.onCancel}>
            Cancel
          </CompactButton>
        </div>
      </footer>
    </>
  );
}

const ANSWERS: {
  action: ConflictAction;
  label: string;
  key: string;
  hint: string;
  kind: 'primary' | 'danger' | 'plain';
}[] = [
  {
    action: 'keep_both',
    label: 'Keep both',
    key: 'K',
    hint: 'Keep both files (K)',
    kind: 'primary',
  },
  {
    action: 'overwrite',
    label: 'Replace',
    key: 'R',
    hint: 'Replace the existing file (R)',
    kind: 'danger',
  },
  { action: 'skip', label: 'Skip', key: 'S', hint: 'Skip this file (S)', kind: 'plain' },
];
const FOR_ALL: { action: ConflictAction; label: string; hint: string }[] = [
  {
    action: 'keep_both',
    label: 'Keep all',
    hint: 'Keep both for this and every later duplicate (Shift+K)',
  },
  {
    action: 'overwrite',
    label: 'Replace all',
    hint: 'Replace this and every later duplicate (Shift+R)',
  },
  { action: 'skip', label: 'Skip all', hint: 'Skip this and every later duplicate (Shift+S)' },
];

export function ConflictBody({ model, actions }: { model: CompactModel; actions: BodyActions }) {
  const conflict = model.conflict!;
  const keepBoth = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    keepBoth.current?.focus({ preventScroll: true });
  }, [conflict.fileIndex]);
  const newer = newerSide(conflict);
  const row = (label: string, size: number, epoch: number, isNewer: boolean) => (
    <>
      <span className="text-[var(--f-text-3)]">{label}</span>
      <span className="truncate">
        {formatBytes(size)} · {formatConflictTime(epoch)}
      </span>
      <span>
        {isNewer && (
          <span className="rounded-full bg-[color-mix(in_srgb,var(--f-accent)_14%,transparent)] px-1.5 text-[10px] font-semibold text-[var(--f-accent)]">
            Newer
          </span>
        )}
      </span>
    </>
  );
  return (
    <>
      <p className="text-[13px] leading-[18px] break-all">
        <b className="font-semibold">{conflict.fileName}</b> is already in{' '}
        <b className="font-semibold">{model.destinationLabel}</b>.
      </p>
      <div className="grid grid-cols-[auto_1fr_auto] gap-x-3 gap-y-1.5 rounded-md border border-[var(--f-stroke)] bg-[var(--f-card)] px-3 py-2.5 text-xs">
        {row('Incoming', conflict.srcSize, conflict.srcModifiedEpoch, newer === 'incoming')}
        {row('Existing', conflict.dstSize, conflict.dstModifiedEpoch, newer === 'existing')}
      </div>
      <div role="group" aria-label="Resolve conflict" className="grid grid-cols-3 gap-1.5">
        {ANSWERS.map((answer) => (
          <CompactButton
            key={answer.action}
            ref={answer.action === 'keep_both' ? keepBoth : undefined}
            kind={answer.kind}
            title={answer.hint}
            aria-keyshortcuts={answer.key}
            disabled={model.conflictPending}
            onClick={() => actions.onResolve(answer.action, false)}
          >
            {answer.label}
          </CompactButton>
        ))}
      </div>
      <div
        role="group"
        aria-label="Answer every remaining duplicate in this copy"
        className="mt-2 flex items-center gap-2 text-xs"
      >
        <span className="text-[var(--f-text-3)]">For all remaining:</span>
        {FOR_ALL.map((answer) => (
          <button
            key={answer.action}
            type="button"
            title={answer.hint}
            aria-keyshortcuts={`Shift+${answer.label[0]}`}
            disabled={model.conflictPending}
            onClick={() => actions.onResolve(answer.action, true)}
            className={cn(
              'underline disabled:opacity-50',
              answer.action === 'overwrite' ? 'text-[var(--f-critical)]' : 'text-[var(--f-accent)]',
            )}
          >
            {answer.label}
          </button>
        ))}
      </div>
      <CompactProgressBar model={model} />
      <div className={caption}>
        <Counted model={model} tail=" · waiting for your choice" />
      </div>
    </>
  );
}

export function ErrorBody({ model, actions }: { model: CompactModel; actions: BodyActions }) {
  const explanation = model.error
    ? explainFailure({ file: model.error.file, error: model.error.message, kind: model.error.kind })
    : null;
  return (
    <>
      {explanation && (
        <div>
          <div className="text-[13px] font-semibold break-all">{explanation.title}</div>
          <div className="line-clamp-2 text-xs text-[var(--f-text-2)] select-text">
            {explanation.message}
          </div>
        </div>
      )}
      <CompactProgressBar model={model} />
      <footer className="flex min-h-7 items-center justify-between gap-3">
        <div className={caption}>
          {model.itemsTotal === 0 ? (
            'No files finished'
          ) : (
            <Counted model={model} tail=" finished" />
          )}
        </div>
        <div className="flex shrink-0 gap-1.5">
          <CompactButton onClick={actions.onExpand}>Details</CompactButton>
          <CompactButton kind="primary" onClick={actions.onDismiss}>
            Dismiss
          </CompactButton>
        </div>
      </footer>
    </>
  );
}

export function CompleteBody({ model, actions }: { model: CompactModel; actions: BodyActions }) {
  const copied = model.completed?.copied ?? model.itemsTotal;
  const skipped = model.completed?.skipped ?? 0;
  const none = nothingCopied(model) || copied === 0;
  return (
    <>
      <div className="flex items-end justify-between gap-3">
        <div className="min-w-0">
          <div className="text-xl font-semibold">{formatCount(copied, 'item')}</div>
          <div className={caption}>
            {formatBytes(model.completed ? model.completed.bytes : model.bytesTotal)}
            {skipped > 0 && ` · ${formatCount(skipped, 'item')} skipped`}
          </div>
        </div>
        <div className="flex flex-col items-end">
          <div className="text-[13px] font-medium">
            {none ? 'Existing files unchanged' : `in ${formatDuration(model.elapsedSecs)}`}
          </div>
          <div className="text-xs text-[var(--f-text-2)]">
            {model.averageSpeedMbps !== null && copied !== 0
              ? `avg ${formatSpeed(model.averageSpeedMbps)}`
              : NBSP}
          </div>
        </div>
      </div>
      <CompactProgressBar model={model} />
      <footer className="flex min-h-7 items-center justify-between gap-3">
        <div className={caption} title={model.destinationPath}>
          {model.destinationPath}
        </div>
        <div className="flex shrink-0 gap-1.5">
          <CompactButton onClick={actions.onOpenFolder}>
            <FolderOpen className="size-3" aria-hidden />
            Open folder
          </CompactButton>
          <CompactButton kind="primary" onClick={actions.onDismiss}>
            Done
          </CompactButton>
        </div>
      </footer>
    </>
  );
}

export function CancelledBody({ model, actions }: { model: CompactModel; actions: BodyActions }) {
  const done = model.cancelled?.filesCompleted ?? model.itemsDone;
  const total = model.cancelled?.totalFiles ?? model.itemsTotal;
  const partial = model.cancelled?.partialFileCleaned;
  return (
    <>
      <div>
        <div className="text-xl font-semibold">
          {n(done)} of {n(total)}
        </div>
        <div className={caption}>items finished before stopping</div>
      </div>
      <CompactProgressBar model={model} />
      <footer className="flex min-h-7 items-center justify-between gap-3">
        <div className={caption} title={partial ?? undefined}>
          {partial ? (
            <>
              Removed incomplete <b className={strong}>{partial}</b>
            </>
          ) : (
            'Stopped'
          )}
        </div>
        <CompactButton kind="primary" onClick={actions.onDismiss}>
          Done
        </CompactButton>
      </footer>
    </>
  );
}

/** The glyph before the title: a check, a warning, or the moving mark. */
export function PhaseGlyph({ phase }: { phase: CompactPhase }) {
  if (phase === 'complete') {
    return (
      <Check aria-hidden className="size-4 shrink-0 text-[var(--f-success)]" strokeWidth={2.25} />
    );
  }
  if (phase === 'error' || phase === 'conflict') {
    return (
      <TriangleAlert
        aria-hidden
        className={cn(
          'size-[15px] shrink-0',
          phase === 'error' ? 'text-[var(--f-critical)]' : 'text-[var(--f-caution)]',
        )}
      />
    );
  }
  return <CompactMark moving={phase === 'running'} />;
}

export function CompactMark({ moving }: { moving: boolean }) {
  return (
    <svg
      aria-hidden
      width={16}
      height={16}
      viewBox="0 0 16 16"
      className="shrink-0"
      data-moving={moving || undefined}
    >
      <rect
        width={16}
        height={16}
        rx={4}
        fill="var(--f-accent)"
        className="forced-colors:fill-[Highlight]"
      />
      <g stroke="var(--f-on-accent)" strokeWidth={1.6} strokeLinecap="round">
        <path d="M5 5L10 10M10 5L5 10" />
        <path
          d="M5 5L10 10M10 5L5 10"
          className={moving ? 'fc-mark-shift' : undefined}
          style={{ transform: 'translate(1.5px, 1.5px)', opacity: 0.45 }}
        />
      </g>
    </svg>
  );
}
