// How history entries are shown: the outcome's words and tone, and the entries grouped by day.
// An entry written before outcomes were recorded counts as "copied".

import { madeAtFirstUse } from '../shell/made-at-first-use';
import type { HistoryEntry } from './history-entry';

export type OutcomeTone = 'critical' | 'neutral' | 'caution' | 'success';

interface Shown extends Pick<HistoryEntry, 'filesCopied' | 'filesSkipped'> {
  outcome?: HistoryEntry['outcome'] | undefined;
}

export function outcomeLabel(entry: Shown): string {
  if (entry.outcome === 'cancelled') return 'cancelled';
  if (entry.outcome === 'error') return 'stopped';
  if (entry.filesSkipped > 0) return `${entry.filesCopied} copied, ${entry.filesSkipped} skipped`;
  return 'copied';
}

export function outcomeTone(entry: Shown): OutcomeTone {
  if (entry.outcome === 'error') return 'critical';
  if (entry.outcome === 'cancelled') return 'neutral';
  return entry.filesSkipped > 0 ? 'caution' : 'success';
}

export interface DayGroup<T> {
  label: string;
  entries: T[];
}

function localMidnight(ms: number): number {
  const day = new Date(ms);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

/** The local midnight of the calendar day before: a day is 23 or 25 hours long when the clocks
 * change, so this counts days, not 86,400,000 ms. */
function previousLocalMidnight(midnight: number): number {
  const day = new Date(midnight);
  day.setDate(day.getDate() - 1);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

/** Whether the entry names the folders it copied in full, so they can be copied again. On Linux a
 * full path begins with "/". */
export function hasFullSourcePaths(entry: { sources?: readonly unknown[] }): boolean {
  const sources: readonly unknown[] = Array.isArray(entry.sources) ? entry.sources : [];
  return sources.some((source) => typeof source === 'string' && source.startsWith('/'));
}

// Made when a day older than yesterday is first shown: Home's first paint, with no such day, then
// makes no Intl object, the first of which loads the locale data.
const dayLabel = madeAtFirstUse(
  () => new Intl.DateTimeFormat(undefined, { weekday: 'short', day: 'numeric', month: 'short' }),
);

/** Entries newest first, in runs of the same day label: "Today", "Yesterday", else the date,
 * by calendar days in local time. */
export function groupByDay<T extends { timestamp: number }>(
  entries: readonly T[],
  nowMs: number,
): DayGroup<T>[] {
  const today = localMidnight(nowMs);
  const yesterday = previousLocalMidnight(today);
  const sorted = [...entries].sort((a, b) => b.timestamp - a.timestamp);
  const groups: DayGroup<T>[] = [];
  for (const entry of sorted) {
    const day = localMidnight(entry.timestamp * 1000);
    // A stored time past what a date can hold has no day: Intl would throw and fail the whole
    // list, so it is written as its time of day is (historyEntryTime).
    const label =
      day === today
        ? 'Today'
        : day === yesterday
          ? 'Yesterday'
          : Number.isNaN(day)
            ? String(new Date(day))
            : dayLabel().format(day);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.entries.push(entry);
    else groups.push({ label, entries: [entry] });
  }
  return groups;
}
