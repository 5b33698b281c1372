// An index over a planned file list, so the figures redrawn on every progress event never walk
// the whole plan. The list is replaced, never changed, so its identity is the cache key.

import type { PlannedFile } from './transfer-events';

export interface FileTableIndex {
  /** Sum of every planned size. */
  totalBytes: number;
  /** The entry whose `index` is i, if any. */
  fileByIndex(i: number): PlannedFile | undefined;
  /** Sum of the sizes of the entries whose `index` is below i. */
  completedBytesBefore(i: number): number;
}

const cache = new WeakMap<readonly PlannedFile[], FileTableIndex>();

/** The index of a list, built once per list. */
export function indexFileList(files: readonly PlannedFile[]): FileTableIndex {
  let index = cache.get(files);
  if (!index) {
    index = buildIndex(files);
    cache.set(files, index);
  }
  return index;
}

function buildIndex(files: readonly PlannedFile[]): FileTableIndex {
  // The engine's plan is dense (every entry's index is its position): prefix sums then make
  // every lookup constant-time.
  if (files.every((file, position) => file.index === position)) {
    const prefix = new Float64Array(files.length + 1);
    files.forEach((file, position) => {
      prefix[position + 1] = prefix[position]! + file.size;
    });
    return {
      totalBytes: prefix[files.length]!,
      fileByIndex: (i) => (i >= 0 && i < files.length ? files[i] : undefined),
      completedBytesBefore: (i) => (i <= 0 ? 0 : prefix[Math.min(i, files.length)]!),
    };
  }
  const byIndex = new Map(files.map((file) => [file.index, file]));
  const totalBytes = files.reduce((sum, file) => sum + file.size, 0);
  return {
    totalBytes,
    fileByIndex: (i) => byIndex.get(i),
    completedBytesBefore: (i) =>
      files.reduce((sum, file) => (file.index < i ? sum + file.size : sum), 0),
  };
}
