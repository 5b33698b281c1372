// The line under a dock's name when nothing else needs saying: free space, or when it was used.

import { madeAtFirstUse } from '../../shell/made-at-first-use';
import { formatBytes } from '../../transfer/format-sizes';
import { formatCount } from '../../transfer/format-count';
import type { Dock } from './dock-model';

const DAY_MS = 86_400_000;
// Made once for every dock and render: toLocaleDateString makes a new formatter on each call.
const weekday = madeAtFirstUse(() => new Intl.DateTimeFormat(undefined, { weekday: 'long' }));
const dayAndMonth = madeAtFirstUse(
  () => new Intl.DateTimeFormat(undefined, { day: 'numeric', month: 'short' }),
);

function localMidnight(ms: number): Date {
  const day = new Date(ms);
  day.setHours(0, 0, 0, 0);
  return day;
}

/** "today", "yesterday", the weekday within a week, else day and month. */
export function lastUsedDay(lastUsedSecs: number, nowMs: number): string {
  const used = localMidnight(lastUsedSecs * 1000);
  const days = Math.round((localMidnight(nowMs).getTime() - used.getTime()) / DAY_MS);
  if (days <= 0) return 'today';
  if (days === 1) return 'yesterday';
  if (Number.isNaN(days)) return String(used);
  if (days < 7) return weekday().format(used);
  return dayAndMonth().format(used);
}

export function dockSubtitle(dock: Dock, nowMs: number): string {
  if (dock.kind === 'drive' && dock.volume) return `${formatBytes(dock.volume.freeBytes)} free`;
  if (dock.lastUsed === null) return dock.isNetwork ? 'Network share' : 'Not used yet';
  const last =
    dock.lastFileCount === null
      ? ''
      : ` · last transfer: ${formatCount(dock.lastFileCount, 'file')}`;
  return `Last used ${lastUsedDay(dock.lastUsed, nowMs)}${last}`;
}
