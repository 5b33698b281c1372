// How Home's Activity aside and History name a copy.

import { folderDisplayName } from '../paths/folder-paths';

/** "3 files → Photos". */
export function historyEntryTitle(entry: { totalFiles: number; destination: string }): string {
  const count = entry.totalFiles;
  return `${count} file${count === 1 ? '' : 's'} → ${folderDisplayName(entry.destination)}`;
}

/** The local time of day, two-digit hour and minute. */
export function historyEntryTime(timestampSecs: number): string {
  return new Date(timestampSecs * 1000).toLocaleTimeString(undefined, {
    hour: '2-digit',
    minute: '2-digit',
  });
}
