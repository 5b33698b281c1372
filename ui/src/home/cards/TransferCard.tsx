import { Ban, Check, Folder, Minimize2, TriangleExclamationPoint } from 'lucide-react';
import { folderDisplayName } from '../../paths/folder-paths';
import { cn } from '../../styles/cn';
import { groupDigits } from '../../transfer/format-count';
import { formatBytes } from '../../transfer/format-sizes';
import { formatSpeed } from '../../transfer/format-speeds';
import { formatDuration, formatTimeLeft } from '../../transfer/format-times';
import type { TransferCardModel } from '../../transfer/transfer-card-model';
import { CardButton } from './CardButton';
import { CardFileList } from './CardFileList';
import { ConflictCard, type Resolve } from './ConflictCard';
import { TransferProgressBar } from './TransferProgressBar';
import {
  cancelledLine,
  cardExplanation,
  cardStatusLine,
  cardTitle,
  copiedOf,
  isActive,
  isEnded,
  nFiles,
  nothingCopied,
  progressValue,
} from './transfer-card-texts';

export interface TransferActions {
  onPause(): void;
  onResume(): void;
  onCancel(): void;
  /** Given only while the copy runs or is paused. */
  onCompact?: (() => void) | undefined;
  onResolve: Resolve;
  onRetry(): void;
  onOpenFolder(): void;
  onCopyElsewhere(): void;
  onScan(): void;
  onPin(): void;
  onDismiss(): void;
}

export interface TransferCardProps extends TransferActions {
  model: TransferCardModel;
  isPinned: boolean;
  canScan: boolean;
}

function borderOf(model: TransferCardModel): string {
  if (nothingCopied(model)) return 'border-[var(--f-caution-fill)]';
  switch (model.state) {
    case 'running':
      return 'border-primary/45';
    case 'paused':
    case 'conflict':
      return 'border-[var(--f-caution-fill)]';
    case 'error':
      return 'border-destructive/60';
    case 'cancelled':
      return 'border-[var(--f-stroke)]';
    case 'complete':
      return 'border-[var(--f-success)]';
  }
}

/** Home's card of the copy of the moment: a link copy under way, a conflict, or a copy that ended. */
export function TransferCard(props: TransferCardProps) {
  const { model } = props;
  return (
    <section
      aria-label="Current transfer"
      className={cn(
        'flex flex-col gap-4 rounded-xl border bg-[var(--f-card)] p-5 shadow-sm',
        borderOf(model),
      )}
    >
      <p className="sr-only" role="status" aria-live="polite">
        {cardStatusLine(model)}
      </p>
      {model.state === 'conflict' && model.conflict ? (
        <ConflictCard model={model} onResolve={props.onResolve} />
      ) : (
        <CardBody {...props} />
      )}
    </section>
  );
}

function HeaderIcon({ model }: { model: TransferCardModel }) {
  const Icon =
    model.state === 'complete'
      ? Check
      : model.state === 'error'
        ? TriangleExclamationPoint
        : model.state === 'cancelled'
          ? Ban
          : Folder;
  return (
    <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
      <Icon className="size-5" aria-hidden />
    </span>
  );
}

function CardBody(props: TransferCardProps) {
  const { model } = props;
  const active = isActive(model.state);
  const explanation = cardExplanation(model);
  const cancelled = cancelledLine(model);
  const folder = folderDisplayName(model.destination);
  const none = nothingCopied(model);
  return (
    <>
      <div className="flex items-start gap-3">
        <HeaderIcon model={model} />
        <div className="min-w-0 flex-1">
          <h3 className="text-base font-semibold text-[var(--f-text-1)]">{cardTitle(model)}</h3>
          <p className="truncate text-xs text-[var(--f-text-2)]" title={model.destination}>
            {model.destination}
          </p>
        </div>
        {active && props.onCompact && (
          <CardButton kind="quiet" onClick={props.onCompact}>
            <Minimize2 className="size-3.5" aria-hidden />
            Compact
          </CardButton>
        )}
      </div>

      {active && (
        <>
          <div className="flex items-end justify-between gap-4">
            <div className="font-heading text-[44px] leading-none font-semibold text-[var(--f-text-1)] tabular-nums">
              {Math.floor(progressValue(model.percent))}
              <span className="text-xl">%</span>
            </div>
            <div className="text-right text-[13px] text-[var(--f-text-1)]">
              {model.state === 'paused' ? 'Paused' : formatTimeLeft(model.remainingSecs)}
              {model.state === 'running' && (
                <div className="text-xs text-[var(--f-text-2)]">{formatSpeed(model.speedMbps)}</div>
              )}
            </div>
          </div>
          <TransferProgressBar percent={model.percent} state={model.state} />
          <div className="flex justify-between gap-4 text-xs text-[var(--f-text-2)]">
            <span>
              <b className="font-semibold text-[var(--f-text-1)]">{formatBytes(model.bytesDone)}</b>{' '}
              of {formatBytes(model.totalBytes)}
            </span>
            <span>
              {groupDigits(model.filesDone)} of {nFiles(model.totalFiles)} done
            </span>
          </div>
        </>
      )}

      {model.state === 'complete' && (
        <>
          <p className="text-[13px] text-[var(--f-text-2)]">
            {none
              ? 'The existing files were left as they were · originals untouched'
              : `${formatBytes(model.totalBytes)} in ${formatDuration(model.elapsedSecs)} · average ${formatSpeed(model.avgSpeedMbps)} · originals untouched`}
          </p>
          <TransferProgressBar percent={100} state="complete" />
          {model.skipped > 0 && (
            <div className="flex gap-8">
              <Figure label="Copied" value={copiedOf(model)} />
              <Figure label="Skipped" value={model.skipped} />
            </div>
          )}
        </>
      )}

      {explanation && (
        <div className="flex flex-col gap-1 text-[13px]">
          <p className="text-[var(--f-text-1)]">{explanation.message}</p>
          <p className="text-[var(--f-text-1)]">{explanation.nextStep}</p>
          <p className="text-[var(--f-text-2)]">
            {nFiles(model.filesDone)} finished before it stopped and stay in {folder}.
          </p>
          {explanation.technicalDetail && (
            <details className="mt-1 text-xs text-[var(--f-text-2)]">
              <summary className="cursor-default select-none">Technical details</summary>
              <pre className="mt-1 rounded-md bg-[var(--f-control)] p-2 font-data break-all whitespace-pre-wrap">
                {explanation.technicalDetail}
              </pre>
            </details>
          )}
        </div>
      )}

      {cancelled && <p className="text-[13px] text-[var(--f-text-1)]">{cancelled}</p>}

      {model.state !== 'complete' && model.files.length > 0 && <CardFileList files={model.files} />}

      <CardButtons {...props} chooseAnother={explanation?.chooseAnotherDestination ?? false} />
    </>
  );
}

function Figure({ label, value }: { label: string; value: number }) {
  return (
    <div>
      <div className="text-xs text-[var(--f-text-2)]">{label}</div>
      <div className="text-xl font-semibold text-[var(--f-text-1)] tabular-nums">
        {groupDigits(value)}
      </div>
    </div>
  );
}

function CardButtons(props: TransferCardProps & { chooseAnother: boolean }) {
  const { model } = props;
  const state = model.state;
  return (
    <div className="flex flex-wrap items-center gap-2">
      {state === 'running' && (
        <CardButton kind="primary" data-own-sound="" onClick={props.onPause}>
          Pause
        </CardButton>
      )}
      {state === 'paused' && (
        <CardButton kind="primary" data-own-sound="" onClick={props.onResume}>
          Resume
        </CardButton>
      )}
      {isActive(state) && (
        <CardButton kind="secondary" onClick={props.onCancel}>
          Cancel copy
        </CardButton>
      )}
      {state === 'complete' && (
        <>
          <CardButton kind="primary" onClick={props.onOpenFolder}>
            Open folder
          </CardButton>
          <CardButton kind="secondary" onClick={props.onCopyElsewhere}>
            Copy the same files elsewhere
          </CardButton>
          {props.canScan && (
            <CardButton kind="secondary" onClick={props.onScan}>
              Check copied files
            </CardButton>
          )}
          {!props.isPinned && (
            <CardButton kind="quiet" onClick={props.onPin}>
              Pin this folder
            </CardButton>
          )}
        </>
      )}
      {state === 'error' && (
        <>
          <CardButton kind="primary" data-own-sound="" onClick={props.onRetry}>
            Retry
          </CardButton>
          <CardButton kind="secondary" onClick={props.onOpenFolder}>
            Open folder
          </CardButton>
          {props.chooseAnother && (
            <CardButton kind="secondary" onClick={props.onCopyElsewhere}>
              Choose another destination
            </CardButton>
          )}
        </>
      )}
      {state === 'cancelled' && (
        <CardButton kind="primary" onClick={props.onCopyElsewhere}>
          Start over
        </CardButton>
      )}
      {isEnded(state) && (
        <CardButton kind="quiet" className="ml-auto" onClick={props.onDismiss}>
          Dismiss
        </CardButton>
      )}
    </div>
  );
}
