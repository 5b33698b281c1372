// How Home's Activity aside and History name a copy.

import { folderDisplayName } from '../paths/folder-paths';
import { madeAtFirstUse } from '../shell/made-at-first-use';
import { formatCount } from '../transfer/format-count';

/** "3 files → Photos", "1,234 files → Photos". */
export function historyEntryTitle(entry: { totalFiles: number; destination: string }): string {
  return `${formatCount(entry.totalFiles, 'file')} → ${folderDisplayName(entry.destination)}`;
}

// One formatter for every entry and render: toLocaleTimeString makes a new one on each call.
const timeOfDay = madeAtFirstUse(
  () => new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' }),
);

/** The local time of day, two-digit hour and minute. */
export function historyEntryTime(timestampSecs: number): string {
  const time = new Date(timestampSecs * 1000);
  return Number.isNaN(time.getTime()) ? String(time) : timeOfDay().format(time);
}
