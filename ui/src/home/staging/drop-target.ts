// Drops on Home: which dock lies under the pointer, and what a drop onto a dock copies.

import { folderKey } from '../../paths/folder-paths';

/** The folder of the dock under a drag, from the position in the window's physical pixels. */
export function dockPathAtPoint(
  position: { x: number; y: number } | undefined,
  page: { devicePixelRatio: number; elementFromPoint(x: number, y: number): Element | null },
): string | null {
  if (!position) return null;
  const ratio = page.devicePixelRatio > 0 ? page.devicePixelRatio : 1;
  const element = page.elementFromPoint(position.x / ratio, position.y / ratio);
  return element?.closest('[data-dock-path]')?.getAttribute('data-dock-path') ?? null;
}

/**
 * What a drop onto a dock copies, decided once the dropped paths have been looked at: what was
 * staged before the drop and still is, then the dropped paths that are new, then whatever else was
 * staged meanwhile. The copy empties the list, so an item removed meanwhile is not copied and one
 * staged meanwhile is not cleared without being copied.
 */
export function filesOfDrop(
  stagedBefore: readonly string[],
  added: readonly string[],
  stagedNow: readonly string[],
): string[] {
  const now = new Set(stagedNow.map(folderKey));
  const files = stagedBefore.filter((path) => now.has(folderKey(path)));
  const taken = new Set(files.map(folderKey));
  for (const path of [...added, ...stagedNow]) {
    const key = folderKey(path);
    if (taken.has(key)) continue;
    taken.add(key);
    files.push(path);
  }
  return files;
}
