// Loads what the docks are built from, and which of their folders can be reached. Nothing here
// fails: a refused or empty answer stands for no pins, no history, no drives or every folder
// present.

import { folderKey } from '../../paths/folder-paths';
import type { CommandName } from '../../host/bridge-names';
import type { HistoryEntry } from '../../history/history-entry';
import { loadAppSettings } from '../../settings/app-settings';
import { buildDockSet, type Dock, type DockSet } from './dock-model';
import { readRouteRecents } from './route-recents';
import { readVolumes } from './volumes';

export type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface LoadedDocks {
  set: DockSet;
  pins: unknown[];
  history: HistoryEntry[];
}

export interface LoadOptions {
  withDrives?: boolean;
  maxRecent?: number;
}

const orNull = (call: Promise<unknown>) => call.catch(() => null);

export async function loadDockSet(invoke: Invoke, options: LoadOptions = {}): Promise<LoadedDocks> {
  const withDrives = options.withDrives ?? true;
  const [settings, history, volumes] = await Promise.all([
    loadAppSettings(invoke).catch(() => null),
    orNull(invoke('get_transfer_history')),
    withDrives ? orNull(invoke('list_volumes')) : Promise.resolve(null),
  ]);
  const pins = [...(settings?.pinnedDestinations ?? [])];
  const entries = Array.isArray(history)
    ? (history.filter((entry) => typeof entry === 'object' && entry !== null) as HistoryEntry[])
    : [];
  return {
    set: buildDockSet(pins, entries, readRouteRecents(), readVolumes(volumes), options.maxRecent),
    pins,
    history: entries,
  };
}

/** Folder key → whether the folder exists, for the docks that are not drives. */
export async function checkDocksExist(
  invoke: Invoke,
  docks: readonly Dock[],
): Promise<Map<string, boolean>> {
  const paths = docks.filter((dock) => dock.kind !== 'drive').map((dock) => dock.path);
  const existence = new Map<string, boolean>();
  if (paths.length === 0) return existence;
  const answer = await orNull(invoke('describe_paths', { paths }));
  if (!Array.isArray(answer)) return existence;
  for (const record of answer) {
    if (typeof record?.path === 'string')
      existence.set(folderKey(record.path), record.exists !== false);
  }
  return existence;
}

export type DockFolderStatus = 'available' | 'inaccessible' | 'missing' | 'unknown';

export const DOCK_FOLDER_CHECK_MS = 6_000;

interface Timer {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageTimer: Timer = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

function folderStatusOf(record: {
  state?: unknown;
  exists?: unknown;
  isDir?: unknown;
}): DockFolderStatus {
  const asFolder = record.isDir === true ? 'available' : 'inaccessible';
  switch (record.state) {
    case 'ok':
      return asFolder;
    case 'missing':
      return 'missing';
    case 'inaccessible':
    case 'timedOut':
      return 'inaccessible';
    default:
      return record.exists === false ? 'missing' : asFolder;
  }
}

/**
 * Folder key → how each dock's folder answered, for the floating F's destinations. A check that
 * takes longer than the limit leaves the folders "unknown"; drives are always "available".
 */
export async function checkDockFolders(
  invoke: Invoke,
  docks: readonly Dock[],
  limitMs: number = DOCK_FOLDER_CHECK_MS,
  timer: Timer = pageTimer,
): Promise<Map<string, DockFolderStatus>> {
  const statuses = new Map<string, DockFolderStatus>();
  for (const dock of docks) {
    statuses.set(folderKey(dock.path), dock.kind === 'drive' ? 'available' : 'unknown');
  }
  const paths = docks.filter((dock) => dock.kind !== 'drive').map((dock) => dock.path);
  if (paths.length === 0) return statuses;

  let handle: unknown;
  const timedOut = new Promise<'timeout'>((resolve) => {
    handle = timer.setTimeout(() => resolve('timeout'), limitMs);
  });
  const answer = await Promise.race([
    invoke('describe_paths', { paths }).catch(() => []),
    timedOut,
  ]);
  timer.clearTimeout(handle);
  if (answer === 'timeout' || !Array.isArray(answer)) return statuses;
  for (const record of answer) {
    if (typeof record?.path === 'string') {
      statuses.set(folderKey(record.path), folderStatusOf(record));
    }
  }
  return statuses;
}
