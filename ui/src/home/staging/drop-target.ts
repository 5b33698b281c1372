// Drops on Home: which dock lies under the pointer, and what a drop onto a dock copies.

import { sameFolder } from '../../paths/folder-paths';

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

/** What was staged before the drop, then the dropped paths that are new. */
export function filesOfDrop(stagedBefore: readonly string[], added: readonly string[]): string[] {
  return [
    ...stagedBefore,
    ...added.filter((path) => !stagedBefore.some((earlier) => sameFolder(earlier, path))),
  ];
}
