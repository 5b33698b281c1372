// How Home's Activity aside and History name a copy.

import { folderDisplayName } from '../paths/folder-paths';
import { formatCount } from '../transfer/format-count';

/** "3 files → Photos", "1,234 files → Photos". */
export function historyEntryTitle(entry: { totalFiles: number; destination: string }): string {
  return `${formatCount(entry.totalFiles, 'file')} → ${folderDisplayName(entry.destination)}`;
}

/** The local time of day, two-digit hour and minute. */
export function historyEntryTime(timestampSecs: number): string {
  return new Date(timestampSecs * 1000).toLocaleTimeString(undefined, {
    hour: '2-digit',
    minute: '2-digit',
  });
}
