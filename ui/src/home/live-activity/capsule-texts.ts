// The words of the progress capsule: its title, badge, bar and meta line.

import { folderDisplayName } from '../../paths/folder-paths';
import { formatBytesOfTotal } from '../../transfer/format-sizes';
import { formatLiveTimeLeft } from '../../transfer/format-times';
import { groupDigits } from '../../transfer/format-count';

export type CapsuleStatus = 'running' | 'paused' | 'conflict' | 'error' | 'cancelled' | 'complete';

export const PROGRESS_UNKNOWN = 'Progress unknown';

/** The title, naming the folder by its display name. */
export function capsuleTitle(
  status: CapsuleStatus,
  destination: string,
  copiedCount: number | null,
): string {
  return titleWith(status, folderDisplayName(destination), copiedCount);
}

/** The title's tooltip: the same words with the whole destination path. */
export function capsuleTooltip(
  status: CapsuleStatus,
  destination: string,
  copiedCount: number | null,
): string {
  return titleWith(status, destination, copiedCount);
}

function titleWith(status: CapsuleStatus, folder: string, copiedCount: number | null): string {
  switch (status) {
    case 'running':
      return `Copying to ${folder}`;
    case 'paused':
      return `Paused · ${folder}`;
    case 'conflict':
      return `Needs your choice · ${folder}`;
    case 'error':
      return `Copy stopped · ${folder}`;
    case 'cancelled':
      return `Cancelled · ${folder}`;
    case 'complete':
      return copiedCount === 0 ? 'Nothing copied' : `Copied to ${folder}`;
  }
}

/** 0 to 100, or null when unknown. */
export function shownPercent(percent: number | null): number | null {
  if (percent === null || !Number.isFinite(percent)) return null;
  return Math.min(100, Math.max(0, percent));
}

/** The whole percentage every view of the running copy writes beside its bar: one rule, so two
 * views of the same copy never differ by one. */
export function wholePercent(percent: number): number {
  return Math.round(shownPercent(percent) ?? 0);
}

export function capsuleBadge(
  status: CapsuleStatus,
  percent: number | null,
  copiedCount: number | null,
): { text: string; tooltip: string | null } {
  const shown = shownPercent(percent);
  const tooltip = shown === null ? PROGRESS_UNKNOWN : null;
  if (status === 'complete' && copiedCount !== null) {
    return { text: `${groupDigits(copiedCount)} copied`, tooltip };
  }
  if (shown === null) return { text: '…', tooltip };
  return { text: `${wholePercent(shown)}%`, tooltip };
}

export function barValueText(percent: number | null): string {
  const shown = shownPercent(percent);
  return shown === null ? PROGRESS_UNKNOWN : `${wholePercent(shown)}%`;
}

/** The fill's shift to the left, as a CSS translation with at most three decimals. */
export function fillShift(percent: number): string {
  return `translateX(-${Number((100 - percent).toFixed(3))}%)`;
}

export interface CapsuleDetail {
  bytesDone: number;
  totalBytes: number;
  remainingSeconds: number | null;
  currentFile: string | null;
}

/** The meta line's left part, or null when none shows. */
export function capsuleMeta(status: CapsuleStatus, detail: CapsuleDetail | undefined) {
  if (!detail || (status !== 'running' && status !== 'paused')) return null;
  let left = formatBytesOfTotal(detail.bytesDone, detail.totalBytes);
  if (status === 'running' && detail.remainingSeconds !== null) {
    left += ` · ${formatLiveTimeLeft(detail.remainingSeconds)}`;
  }
  return { left, file: detail.currentFile };
}
