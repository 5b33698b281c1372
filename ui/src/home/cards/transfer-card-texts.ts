// The words of the Home transfer card and of the conflict question inside it.

import { folderDisplayName } from '../../paths/folder-paths';
import { madeAtFirstUse } from '../../shell/made-at-first-use';
import { explainFailure, type FailureExplanation } from '../../transfer/failure-explanation';
import { formatCount, groupDigits } from '../../transfer/format-count';
import type { CardState, TransferCardModel } from '../../transfer/transfer-card-model';
import type { TransferConflict } from '../../transfer/transfer-events';

/** "1 file", "1,204 files". */
export const nFiles = (count: number) => formatCount(count, 'file');

export const isActive = (state: CardState) => state === 'running' || state === 'paused';
export const isEnded = (state: CardState) =>
  state === 'complete' || state === 'error' || state === 'cancelled';

export const copiedOf = (model: Pick<TransferCardModel, 'filesDone' | 'skipped'>) =>
  Math.max(0, model.filesDone - model.skipped);

export function nothingCopied(model: TransferCardModel): boolean {
  return model.state === 'complete' && copiedOf(model) === 0 && model.skipped > 0;
}

export function cardExplanation(model: TransferCardModel): FailureExplanation | null {
  if (model.state !== 'error' || !model.error) return null;
  return explainFailure({
    file: model.error.file,
    error: model.error.message,
    kind: model.error.kind,
  });
}

export function cardTitle(model: TransferCardModel): string {
  const folder = folderDisplayName(model.destination);
  const link = model.operation === 'link';
  if (nothingCopied(model)) {
    return `Nothing copied — ${nFiles(model.skipped)} ${model.skipped === 1 ? 'was' : 'were'} already in ${folder}`;
  }
  switch (model.state) {
    case 'complete':
      return `${nFiles(copiedOf(model))} ${link ? 'linked' : 'copied'} to ${folder}`;
    case 'error':
      return cardExplanation(model)?.title ?? 'Copy stopped';
    case 'cancelled':
      return 'Copy cancelled';
    default:
      return `${link ? 'Linking' : 'Copying'} to ${folder}`;
  }
}

/** What the card's hidden live region says. */
export function cardStatusLine(model: TransferCardModel): string {
  if (model.state === 'paused') return 'Copy paused';
  if (model.state === 'conflict' && model.conflict) {
    return `${model.conflict.fileName} is already in ${folderDisplayName(model.destination)}. Choose what to do.`;
  }
  return cardTitle(model);
}

const STATE_WORDS: Record<CardState, string> = {
  running: 'Transferring',
  paused: 'Paused',
  conflict: 'Waiting for your decision',
  error: 'Error',
  complete: 'Complete',
  cancelled: 'Cancelled',
};

/** 0 to 100; anything but a finite number counts as 0. */
export function progressValue(percent: number): number {
  return Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
}

export function progressValueText(percent: number, state: CardState): string {
  return `${Math.round(progressValue(percent))}% · ${STATE_WORDS[state]}`;
}

export function cancelledLine(model: TransferCardModel): string | null {
  const info = model.cancelled;
  if (model.state !== 'cancelled' || !info) return null;
  const removed = info.partialFileCleaned
    ? ` Fenk removed the unfinished ${info.partialFileCleaned}.`
    : '';
  return `Stopped after ${groupDigits(info.filesCompleted)} of ${nFiles(info.totalFiles)}.${removed}`;
}

/** The badge beside "Incoming": newer or older, larger or smaller; null when both are equal. */
export function incomingBadge(conflict: TransferConflict): string | null {
  const words: string[] = [];
  if (conflict.srcModifiedEpoch > conflict.dstModifiedEpoch) words.push('Newer');
  else if (conflict.srcModifiedEpoch < conflict.dstModifiedEpoch) words.push('Older');
  if (conflict.srcSize > conflict.dstSize) words.push('larger');
  else if (conflict.srcSize < conflict.dstSize) words.push('smaller');
  return words.length > 0 ? words.join(' · ') : null;
}

const conflictTime = madeAtFirstUse(
  () =>
    new Intl.DateTimeFormat(undefined, {
      day: 'numeric',
      month: 'short',
      year: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
    }),
);

/** A file's modification time in the user's locale. */
export function modifiedText(epochSecs: number): string {
  return Number.isFinite(epochSecs) && epochSecs > 0
    ? conflictTime().format(new Date(epochSecs * 1000))
    : 'Unknown';
}

export function conflictKeyOf(conflict: TransferConflict): string {
  return `${conflict.transferId}:${conflict.conflictToken}`;
}
