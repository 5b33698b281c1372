// The live activity panel's words: counts, the result bar's parts, row statuses, file types and
// the four statistics.

import { formatLiveSpeed } from '../../transfer/format-speeds';
import { formatActiveClock, formatLiveTimeLeft } from '../../transfer/format-times';
import type { ActivityModel, ActivityRow } from '../../transfer/activity-model';
import { groupDigits } from '../../transfer/format-count';

type Counts = ActivityModel['counts'];

export function countsText(counts: Counts, totalsComplete: boolean): string {
  let text = `${groupDigits(counts.copied)} copied · ${groupDigits(counts.skipped)} skipped · ${groupDigits(counts.failed)} failed`;
  if (counts.cancelled > 0) text += ` · ${groupDigits(counts.cancelled)} cancelled`;
  if (totalsComplete && counts.total !== null) {
    text += ` · of ${groupDigits(counts.total)} file${counts.total === 1 ? '' : 's'}`;
  } else {
    text += ' · Total unavailable';
  }
  return text;
}

export interface ResultBarPart {
  kind: 'copied' | 'skipped' | 'failed' | 'cancelled';
  percent: number;
}

/** Each count's share of the whole; none when the whole is 0. */
export function resultBarParts(counts: Counts, totalsComplete: boolean): ResultBarPart[] {
  const sum = counts.copied + counts.skipped + counts.failed + counts.cancelled;
  const whole = totalsComplete && counts.total !== null && counts.total >= sum ? counts.total : sum;
  if (!(whole > 0)) return [];
  return (['copied', 'skipped', 'failed', 'cancelled'] as const).map((kind) => ({
    kind,
    percent: (counts[kind] / whole) * 100,
  }));
}

/** The last three finished rows, then the active one. */
export function shownRows(model: Pick<ActivityModel, 'recent' | 'active'>): ActivityRow[] {
  const rows = model.recent.slice(-3);
  return model.active ? [...rows, model.active] : rows;
}

const STATUS_WORDS: Record<ActivityRow['status'], string> = {
  copying: 'Copying',
  copied: 'Copied',
  skipped: 'Skipped',
  failed: 'Failed',
  cancelled: 'Cancelled',
};

export function rowStatusWord(row: ActivityRow): string {
  if (row.status === 'copying' && row.percent !== null && Number.isFinite(row.percent)) {
    return `${Math.round(row.percent)}%`;
  }
  return STATUS_WORDS[row.status];
}

export type FileType = 'image' | 'video' | 'text' | 'other';

const TYPES: [FileType, string[]][] = [
  [
    'image',
    [
      'jpg',
      'jpeg',
      'png',
      'gif',
      'heic',
      'webp',
      'tif',
      'tiff',
      'bmp',
      'raw',
      'cr2',
      'nef',
      'arw',
      'dng',
    ],
  ],
  ['video', ['mp4', 'mov', 'mkv', 'avi', 'm4v', 'wmv', 'mts']],
  ['text', ['txt', 'md', 'pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'csv', 'rtf']],
];

export function fileTypeOf(name: string): FileType {
  const lower = name.toLowerCase();
  return (
    TYPES.find(([, endings]) => endings.some((ending) => lower.endsWith(`.${ending}`)))?.[0] ??
    'other'
  );
}

export interface Statistic {
  label: 'Active time' | 'Average' | 'Peak' | 'Time left';
  value: string;
}

export function statistics(model: Omit<ActivityModel, 'outcomes'>): Statistic[] {
  return [
    { label: 'Active time', value: formatActiveClock(model.activeElapsedSeconds) },
    { label: 'Average', value: formatLiveSpeed(model.averageMBps) },
    { label: 'Peak', value: formatLiveSpeed(model.peakMBps) },
    { label: 'Time left', value: formatLiveTimeLeft(model.remainingSeconds) },
  ];
}

export function connectionNotice(connection: ActivityModel['connection']): string | null {
  if (connection === 'reconnecting') return 'Reconnecting to the transfer…';
  if (connection === 'unavailable')
    return 'Live activity unavailable. The copy itself is not affected.';
  return null;
}
