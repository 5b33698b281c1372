// The files and folders waiting on Home for a destination. Items keep the path exactly as handed
// in and what describe_paths told about it when they were added; no folder is staged twice.

import { folderKey, sameFolder } from '../../paths/folder-paths';
import { baseName } from '../../transfer/base-name';
import type { OpenDialogOptions } from '../../host/host';

export interface StagedItem {
  path: string;
  name: string;
  isDir: boolean;
  size: number | null;
  /** Not found, not readable or no answer in time: shown, never copied. */
  missing: boolean;
}

export interface StagingSummary {
  count: number;
  files: number;
  folders: number;
  /** Sizes of the present files; a folder's contents are not in it. */
  knownBytes: number;
  /** Whether knownBytes is the size of everything present: no folder, no file of unknown size. */
  sizeComplete: boolean;
  hasFolders: boolean;
  missing: number;
  /** The present items' paths in list order: what a copy from Home sends. */
  valid: string[];
}

export interface StagingSnapshot {
  items: readonly StagedItem[];
  summary: StagingSummary;
}

export interface StagingDeps {
  describePaths(paths: string[]): Promise<unknown>;
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
}

export interface StagingList {
  getSnapshot(): StagingSnapshot;
  subscribe(listener: () => void): () => void;
  /** Stages the paths; answers those that exist (or could not be checked). Never rejects. */
  add(paths: readonly string[]): Promise<string[]>;
  remove(path: string): void;
  clear(): void;
  pickFiles(): Promise<void>;
  pickFolders(): Promise<void>;
}

interface PathRecord {
  exists?: unknown;
  isDir?: unknown;
  size?: unknown;
}

export function summarize(items: readonly StagedItem[]): StagingSummary {
  const present = items.filter((item) => !item.missing);
  const folders = present.filter((item) => item.isDir).length;
  return {
    count: items.length,
    files: present.length - folders,
    folders,
    knownBytes: present.reduce((sum, item) => sum + (item.size ?? 0), 0),
    sizeComplete: present.every((item) => !item.isDir && item.size !== null),
    hasFolders: folders > 0,
    missing: items.length - present.length,
    valid: present.map((item) => item.path),
  };
}

function stagedItem(path: string, record: PathRecord | undefined): StagedItem {
  const size = record?.size;
  return {
    path,
    name: baseName(path),
    isDir: record?.isDir === true,
    size: typeof size === 'number' && Number.isFinite(size) && size >= 0 ? size : null,
    missing: record !== undefined && record.exists === false,
  };
}

const EMPTY: StagingSnapshot = Object.freeze({ items: Object.freeze([]), summary: summarize([]) });

export function createStagingList(deps: StagingDeps): StagingList {
  let snapshot = EMPTY;
  const listeners = new Set<() => void>();

  function replace(items: readonly StagedItem[]): void {
    snapshot = { items, summary: summarize(items) };
    for (const listener of [...listeners]) listener();
  }

  async function add(paths: readonly string[]): Promise<string[]> {
    // Folders are compared by their keys (equal keys are the same folder), so that a batch of
    // thousands costs one look per path rather than one per pair.
    const kept: string[] = [];
    const keptKeys = new Set<string>();
    for (const path of paths) {
      if (typeof path !== 'string' || path.trim() === '') continue;
      const key = folderKey(path);
      if (keptKeys.has(key)) continue;
      keptKeys.add(key);
      kept.push(path);
    }
    if (kept.length === 0) return [];

    const answer = await deps.describePaths(kept).catch(() => null);
    const records = Array.isArray(answer) ? (answer as (PathRecord | null)[]) : [];
    const recordAt = (i: number) => {
      const record = records[i];
      return typeof record === 'object' && record !== null ? record : undefined;
    };

    // Merged into the list as it stands now: another add may have answered meanwhile.
    const items = [...snapshot.items];
    const stagedKeys = new Set(items.map((item) => folderKey(item.path)));
    kept.forEach((path, i) => {
      if (!stagedKeys.has(folderKey(path))) items.push(stagedItem(path, recordAt(i)));
    });
    if (items.length !== snapshot.items.length) replace(items);
    return kept.filter((_, i) => recordAt(i)?.exists !== false);
  }

  async function pick(options: OpenDialogOptions): Promise<void> {
    const chosen = await deps.openDialog(options).catch(() => null);
    if (chosen === null || chosen === undefined) return;
    await add(Array.isArray(chosen) ? chosen : [chosen]);
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    add,
    remove(path) {
      const items = snapshot.items.filter((item) => !sameFolder(item.path, path));
      if (items.length !== snapshot.items.length) replace(items);
    },
    clear() {
      if (snapshot.items.length > 0) replace([]);
    },
    pickFiles: () => pick({ title: 'Add files to copy', directory: false, multiple: true }),
    pickFolders: () => pick({ title: 'Add folders to copy', directory: true, multiple: true }),
  };
}
