// Folders recently chosen as destinations, newest first, kept in the pages' shared local storage
// so both windows offer them. Paths are stored as chosen; a broken store reads as empty.

import { sameFolder } from '../../paths/folder-paths';

export const ROUTE_RECENTS_KEY = 'fenk_route_recents';
export const MAX_ROUTE_RECENTS = 8;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function readRouteRecents(): string[] {
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(ROUTE_RECENTS_KEY) ?? '[]');
    return Array.isArray(parsed)
      ? parsed.filter((entry): entry is string => typeof entry === 'string')
      : [];
  } catch {
    return [];
  }
}

export function pushRouteRecent(path: string): void {
  const recents = [path, ...readRouteRecents().filter((entry) => !sameFolder(entry, path))];
  try {
    storage()?.setItem(ROUTE_RECENTS_KEY, JSON.stringify(recents.slice(0, MAX_ROUTE_RECENTS)));
  } catch {
    // A full or locked store only loses the recents.
  }
}
