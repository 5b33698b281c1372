// How a destination row of the F reads: its status text, whether it can be chosen, its tooltip
// and the subject of its icon.
import type { Dock } from '../../home/docks/dock-model';
import type { DockFolderStatus } from '../../home/docks/dock-loading';
import { folderKey, normalizeFolderPath, sameFolder } from '../../paths/folder-paths';

export const MAX_F_DESTINATIONS = 9;

export interface DestinationRow {
  status: string | null;
  disabled: boolean;
  tooltip: string;
}

/** The row of a dock whose folder status is known, or null while it is being checked. */
export function destinationRow(dock: Dock, status: DockFolderStatus | null): DestinationRow {
  switch (status) {
    case null:
      return { status: 'Checking…', disabled: true, tooltip: dock.path };
    case 'available':
      return { status: null, disabled: false, tooltip: dock.path };
    case 'missing':
      return {
        status: 'Missing',
        disabled: true,
        tooltip: 'This folder no longer exists. Reconnect its drive or choose another folder.',
      };
    case 'inaccessible':
      return {
        status: 'No access',
        disabled: true,
        tooltip: "Fenk can't open this folder. Check its permissions or reconnect its drive.",
      };
    case 'unknown':
      return { status: 'Not checked', disabled: false, tooltip: dock.path };
  }
}

/** The status of a dock in the F view's map; none while the map has not come. A dock the map
 * does not know counts as "unknown". */
export function folderStatusOf(
  dock: Dock,
  statuses: ReadonlyMap<string, DockFolderStatus> | null,
): DockFolderStatus | null {
  if (statuses === null) return null;
  return statuses.get(folderKey(dock.path)) ?? 'unknown';
}

export type DestinationIcon = 'network' | 'drive' | 'folder';

/** A folder on a network mount, the root of a mounted volume (or of the file system), or a
 * plain folder. */
export function destinationIcon(dock: Dock): DestinationIcon {
  if (dock.isNetwork) return 'network';
  const path = normalizeFolderPath(dock.path);
  if (path === '/' || (dock.volume && sameFolder(dock.volume.root, path))) return 'drive';
  return 'folder';
}
