// The compact window's view of the main window's copy: one record derived from the transfer
// session and the progress figures, read by the compact panel and, for its phase and percentage,
// by the presentation controller.

import { formatCount, groupDigits } from '../transfer/format-count';
import { baseName } from '../transfer/base-name';
import { indexFileList } from '../transfer/file-table-index';
import { filesBeforeFailure } from '../transfer/progress-figures';
import type {
  PlannedFile,
  TransferCancelled,
  TransferComplete,
  TransferConflict,
  TransferError,
  TransferProgress,
} from '../transfer/transfer-events';
import type { TransferStatus } from '../transfer/transfer-session';
import type { CopyPhase } from '../main-window/presentation-controller';

export type CompactPhase = Exclude<CopyPhase, 'idle'>;
export type CopyOperation = 'copy' | 'link';

export interface CompactInput {
  status: TransferStatus;
  operation: CopyOperation;
  telemetry: TransferProgress | null;
  result: TransferComplete | null;
  skipped: number;
  fileList: readonly PlannedFile[];
  conflict: TransferConflict | null;
  /** The conflict the engine waits on, shown or not (the session's). */
  waitingConflict?: TransferConflict | null;
  conflictPending?: boolean;
  error: TransferError | null;
  cancelledInfo: TransferCancelled | null;
  destination: string | null;
  percent: number;
  speedMbps: number;
  averageSpeedMbps: number;
  remainingSecs: number | null;
  elapsedSecs: number;
}

export interface CompactModel {
  phase: CompactPhase;
  operation: CopyOperation;
  verb: string;
  destinationLabel: string;
  destinationPath: string;
  sourceLabel: string;
  percent: number;
  itemsTotal: number;
  itemsDone: number;
  bytesTotal: number;
  bytesDone: number;
  completed: { copied: number; skipped: number; bytes: number } | null;
  speedMbps: number | null;
  averageSpeedMbps: number | null;
  remainingSecs: number | null;
  elapsedSecs: number;
  currentFile: string | null;
  conflict: TransferConflict | null;
  conflictPending: boolean;
  error: { file: string; message: string; kind?: string } | null;
  cancelled: {
    filesCompleted: number;
    totalFiles: number;
    partialFileCleaned: string | null;
  } | null;
}

const VERBS: Record<CompactPhase, [copy: string, link: string]> = {
  preparing: ['Preparing', 'Preparing'],
  running: ['Copying', 'Linking'],
  paused: ['Paused', 'Paused'],
  conflict: ['Needs your decision', 'Needs your decision'],
  error: ["Couldn't finish copying", "Couldn't finish linking"],
  cancelled: ['Copy cancelled', 'Linking cancelled'],
  complete: ['Copied', 'Linked'],
};

function phaseOf(input: CompactInput): CompactPhase {
  const { status, conflict } = input;
  if (status === 'complete' || status === 'error' || status === 'cancelled') return status;
  if (status === 'paused') return conflict ? 'conflict' : 'paused';
  if (status === 'running') {
    if (conflict) return 'conflict';
    return input.telemetry || input.fileList.length > 0 ? 'running' : 'preparing';
  }
  return 'preparing';
}

/** "D:" for a bare drive, else the last segment; "destination" when there is none. */
export function destinationLabelOf(destination: string | null): string {
  if (!destination) return 'destination';
  const trimmed = destination.replace(/[/\\]+$/, '');
  if (/^[a-zA-Z]:$/.test(trimmed)) return trimmed.toUpperCase();
  return baseName(trimmed === '' ? destination : trimmed);
}

// The label is asked on every render; the list changes once per copy.
const sourceLabels = new WeakMap<readonly PlannedFile[], string>();

export function sourceLabelOf(files: readonly PlannedFile[]): string {
  if (files.length === 0) return '';
  const known = sourceLabels.get(files);
  if (known !== undefined) return known;
  const roots = new Set(files.map((file) => file.name.split(/[/\\]/)[0] ?? file.name));
  const label = roots.size === 1 ? [...roots][0]! : `${groupDigits(roots.size)} items`;
  sourceLabels.set(files, label);
  return label;
}

const finite = (value: number) => (Number.isFinite(value) ? value : 0);

export function buildCompactModel(input: CompactInput): CompactModel {
  const phase = phaseOf(input);
  const { telemetry, result, fileList, conflict } = input;
  const complete = phase === 'complete';

  const itemsTotal =
    telemetry?.totalFiles ?? (fileList.length > 0 ? fileList.length : (result?.totalFiles ?? 0));
  const bytesTotal =
    telemetry?.totalBytes ??
    (fileList.length > 0 ? indexFileList(fileList).totalBytes : (result?.totalBytes ?? 0));

  // The engine stays before the conflict's file until it goes on; a question answered while the
  // copy was paused shows as paused, and the files before that file are still done.
  const waitingAt =
    phase === 'conflict' ? conflict : phase === 'paused' ? (input.waitingConflict ?? null) : null;

  let bytesDone = bytesTotal;
  if (!complete) {
    const before =
      waitingAt && fileList.length > 0
        ? indexFileList(fileList).completedBytesBefore(Math.max(0, waitingAt.fileIndex))
        : 0;
    bytesDone = Math.max(telemetry?.bytesAccounted ?? 0, before);
  }

  const beforeFailure =
    phase === 'error' && input.error ? filesBeforeFailure(input.error, itemsTotal) : null;
  let itemsDone = itemsTotal;
  if (phase === 'cancelled' && input.cancelledInfo) itemsDone = input.cancelledInfo.filesCompleted;
  else if (beforeFailure !== null) itemsDone = beforeFailure;
  else if (!complete) {
    const atConflict = waitingAt ? Math.max(0, waitingAt.fileIndex) : 0;
    itemsDone = Math.min(Math.max(telemetry?.fileIndex ?? 0, atConflict), itemsTotal);
  }

  let completed: CompactModel['completed'] = null;
  if (complete) {
    const skipped = Math.min(Math.max(finite(input.skipped), 0), itemsTotal);
    completed = {
      copied: Math.max(itemsTotal - skipped, 0),
      skipped,
      bytes: result?.totalBytes ?? 0,
    };
  }
  const nothingCopied = completed !== null && completed.copied === 0 && completed.skipped > 0;

  const ended = phase === 'complete' || phase === 'cancelled' || phase === 'error';
  return {
    phase,
    operation: input.operation,
    verb: nothingCopied ? 'Nothing copied' : VERBS[phase][input.operation === 'link' ? 1 : 0],
    destinationLabel: destinationLabelOf(input.destination),
    destinationPath: input.destination ?? '',
    sourceLabel: sourceLabelOf(fileList),
    percent: complete ? 100 : Math.min(Math.max(finite(input.percent), 0), 100),
    itemsTotal,
    itemsDone,
    bytesTotal,
    bytesDone,
    completed,
    speedMbps: phase === 'running' && input.speedMbps > 0 ? input.speedMbps : null,
    averageSpeedMbps: input.averageSpeedMbps > 0 ? input.averageSpeedMbps : null,
    remainingSecs: phase === 'running' ? input.remainingSecs : null,
    elapsedSecs: complete && result ? result.elapsedSecs : input.elapsedSecs,
    currentFile: !ended && telemetry ? baseName(telemetry.currentFile) : null,
    conflict: phase === 'conflict' ? conflict : null,
    conflictPending: input.conflictPending ?? false,
    error:
      phase === 'error' && input.error
        ? {
            file: input.error.file
              ? baseName(input.error.file)
              : telemetry?.currentFile
                ? baseName(telemetry.currentFile)
                : '',
            message: input.error.error,
            ...(input.error.kind ? { kind: input.error.kind } : {}),
          }
        : null,
    cancelled:
      phase === 'cancelled' && input.cancelledInfo
        ? {
            filesCompleted: input.cancelledInfo.filesCompleted,
            totalFiles: input.cancelledInfo.totalFiles,
            partialFileCleaned: input.cancelledInfo.partialFileCleaned,
          }
        : null,
  };
}

/** A complete copy in which every file was skipped. */
export function nothingCopied(model: CompactModel): boolean {
  return model.completed !== null && model.completed.copied === 0 && model.completed.skipped > 0;
}

/** The finished copy's line: "Copied 3 items to Photos · 1 item skipped". */
export function completedSentence(model: CompactModel): string {
  const skipped = model.completed?.skipped ?? 0;
  if (nothingCopied(model)) return `Nothing copied · ${formatCount(skipped, 'item')} skipped`;
  const count = formatCount(model.completed?.copied ?? model.itemsTotal, 'item');
  const tail = skipped > 0 ? ` · ${formatCount(skipped, 'item')} skipped` : '';
  return `${model.verb} ${count} to ${model.destinationLabel}${tail}`;
}

/** The tooltip naming where the copy goes: "Photos → /media/usb". */
export function routeText(model: CompactModel): string {
  const to = model.destinationPath || model.destinationLabel;
  return model.sourceLabel ? `${model.sourceLabel} → ${to}` : model.destinationPath;
}

/** The sentence screen readers hear for the phase. */
export function statusSentence(model: CompactModel): string {
  switch (model.phase) {
    case 'preparing':
      return 'Preparing transfer';
    case 'running':
      return `${model.verb} to ${model.destinationLabel}`;
    case 'paused':
      return 'Transfer paused';
    case 'conflict':
      return `File conflict: ${model.conflict?.fileName || 'a file'} already exists in ${model.destinationLabel}`;
    case 'error':
      return model.error?.file ? `Transfer failed: ${model.error.file}` : 'Transfer failed';
    case 'cancelled':
      return 'Transfer cancelled';
    case 'complete':
      return completedSentence(model);
  }
}

/** Which side of a conflict is newer; within 2 seconds neither. */
export function newerSide(conflict: TransferConflict): 'incoming' | 'existing' | null {
  const difference = conflict.srcModifiedEpoch - conflict.dstModifiedEpoch;
  if (Math.abs(difference) <= 2) return null;
  return difference > 0 ? 'incoming' : 'existing';
}

/** "Today 14:05", "Yesterday 09:30" or "3 Mar 2026, 14:05", in the user's locale. */
export function formatConflictTime(epochSecs: number, now = new Date()): string {
  const when = new Date(epochSecs * 1000);
  const time = when.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  if (when.getTime() >= midnight) return `Today ${time}`;
  if (when.getTime() >= midnight - 86_400_000) return `Yesterday ${time}`;
  const date = when.toLocaleDateString(undefined, {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
  });
  return `${date}, ${time}`;
}
