// A dock is a destination the user chooses with one click or one key: a pinned folder, a recent
// destination or a drive. The set is rebuilt from the stored pins, the history, the route recents
// and the volumes at every load; a dock never changes once built.

import {
  folderDisplayName,
  folderKey,
  normalizeFolderPath,
  sameFolder,
} from '../../paths/folder-paths';
import { volumeForPath, driveDockName, type VolumeInfo } from './volumes';

export type DockKind = 'pinned' | 'recent' | 'drive';

export interface Dock {
  id: string;
  kind: DockKind;
  path: string;
  name: string;
  /** Unix seconds of the latest copy to this folder. */
  lastUsed: number | null;
  lastFileCount: number | null;
  isNetwork: boolean;
  volume: VolumeInfo | undefined;
  lowSpace: boolean;
  usedFraction: number | null;
}

export interface DockSet {
  pinned: readonly Dock[];
  recent: readonly Dock[];
  drives: readonly Dock[];
}

export type DockAvailability =
  { state: 'ready' } | { state: 'no_space'; shortBytes: number } | { state: 'offline' };

export interface SpaceShortfall {
  shortBytes: number;
  volume: VolumeInfo;
}

/** What a dock needs of a history entry. */
export interface DockHistoryEntry {
  timestamp: number;
  destination: string;
  totalFiles: number;
}

export const EMPTY_DOCK_SET: DockSet = Object.freeze({
  pinned: Object.freeze([]),
  recent: Object.freeze([]),
  drives: Object.freeze([]),
}) as DockSet;

export const DEFAULT_MAX_RECENT = 6;
const LOW_SPACE_BELOW = 0.15;

/** Pinned, then recent, then drives: the order of the number keys and badges. */
export function orderedDocks(set: DockSet): Dock[] {
  return [...set.pinned, ...set.recent, ...set.drives];
}

const isUsableText = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '';

/** Entries with a destination and a time, newest first; equal times keep their order. */
function newestFirst(history: readonly DockHistoryEntry[]): DockHistoryEntry[] {
  return history
    .filter((entry) => isUsableText(entry?.destination) && Number.isFinite(entry.timestamp))
    .sort((a, b) => b.timestamp - a.timestamp);
}

function folderDock(
  kind: 'pinned' | 'recent',
  path: string,
  history: readonly DockHistoryEntry[],
  volumes: readonly VolumeInfo[],
): Dock {
  const normalized = normalizeFolderPath(path);
  const latest = history.find((entry) => sameFolder(entry.destination, normalized));
  const volume = volumeForPath(normalized, volumes);
  const fileCount = latest?.totalFiles;
  return {
    id: `${kind}:${folderKey(normalized)}`,
    kind,
    path: normalized,
    name: folderDisplayName(normalized),
    lastUsed: latest ? latest.timestamp : null,
    lastFileCount: typeof fileCount === 'number' && Number.isFinite(fileCount) ? fileCount : null,
    // No share names on Linux: a folder is on the network when a network mount holds it.
    isNetwork: volume?.kind === 'network',
    volume,
    lowSpace: false,
    usedFraction: null,
  };
}

function driveDock(volume: VolumeInfo): Dock {
  const { totalBytes, freeBytes } = volume;
  const root = normalizeFolderPath(volume.root);
  return {
    id: `drive:${folderKey(root)}`,
    kind: 'drive',
    path: root,
    name: driveDockName(volume),
    lastUsed: null,
    lastFileCount: null,
    isNetwork: volume.kind === 'network',
    volume,
    lowSpace: totalBytes > 0 && freeBytes / totalBytes < LOW_SPACE_BELOW,
    usedFraction: totalBytes > 0 ? 1 - freeBytes / totalBytes : null,
  };
}

export function buildDockSet(
  pins: readonly unknown[],
  history: readonly DockHistoryEntry[],
  routeRecents: readonly string[],
  volumes: readonly VolumeInfo[],
  maxRecent: number = DEFAULT_MAX_RECENT,
): DockSet {
  const taken: string[] = [];
  const isTaken = (path: string) => taken.some((folder) => sameFolder(folder, path));
  const sorted = newestFirst(history);

  const pinned: Dock[] = [];
  for (const pin of pins) {
    if (!isUsableText(pin) || isTaken(pin)) continue;
    taken.push(pin);
    pinned.push(folderDock('pinned', pin, sorted, volumes));
  }

  const recent: Dock[] = [];
  for (const candidate of [...sorted.map((entry) => entry.destination), ...routeRecents]) {
    if (recent.length >= maxRecent) break;
    if (!isUsableText(candidate) || isTaken(candidate)) continue;
    taken.push(candidate);
    recent.push(folderDock('recent', candidate, sorted, volumes));
  }

  // Drives are never compared with folders: a pinned mount point and its drive both show.
  return { pinned, recent, drives: volumes.map(driveDock) };
}

/** Whether a dock can take a copy of `size` bytes now. */
export function availabilityOf(
  dock: Dock,
  existence: ReadonlyMap<string, boolean>,
  size: number,
): DockAvailability {
  if (dock.kind !== 'drive' && existence.get(folderKey(dock.path)) === false) {
    return { state: 'offline' };
  }
  if (dock.volume && size > dock.volume.freeBytes) {
    return { state: 'no_space', shortBytes: size - dock.volume.freeBytes };
  }
  return { state: 'ready' };
}

/** How much room the volume that holds the path lacks for `size` bytes; none when it has room. */
export function spaceShortfall(
  path: string,
  volumes: readonly VolumeInfo[],
  size: number | null | undefined,
): SpaceShortfall | null {
  const volume = volumeForPath(path, volumes);
  if (!volume || !size || !(size > volume.freeBytes)) return null;
  return { shortBytes: size - volume.freeBytes, volume };
}
