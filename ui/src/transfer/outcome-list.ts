// The per-file outcomes of one copy, kept sorted by file. A copy may report a great many files,
// and the activity model is rebuilt on every progress event: a batch that continues the list in
// order is appended without sorting, stats are computed once per list, and lookups in an ordered
// list never scan it.

import type { FileOutcome } from './transfer-events';

export type OutcomeList = readonly FileOutcome[];

export interface OutcomeStats {
  copiedCount: number;
  skippedCount: number;
  /** Every fileIndex is larger than the one before. */
  isOrdered: boolean;
}

const statsByList = new WeakMap<OutcomeList, OutcomeStats>();

export function outcomeStats(list: OutcomeList): OutcomeStats {
  let stats = statsByList.get(list);
  if (!stats) {
    stats = { copiedCount: 0, skippedCount: 0, isOrdered: true };
    list.forEach((outcome, position) => {
      if (outcome.status === 'copied') stats!.copiedCount += 1;
      else if (outcome.status === 'skipped') stats!.skippedCount += 1;
      if (position > 0 && !(outcome.fileIndex > list[position - 1]!.fileIndex)) {
        stats!.isOrdered = false;
      }
    });
    statsByList.set(list, stats);
  }
  return stats;
}

function strictlyIncreasing(batch: readonly FileOutcome[]): boolean {
  return batch.every((outcome, i) => i === 0 || outcome.fileIndex > batch[i - 1]!.fileIndex);
}

/** A new list with the batch added; a later outcome for a file replaces the earlier one. */
export function mergeOutcomes(list: OutcomeList, batch: readonly FileOutcome[]): OutcomeList {
  if (batch.length === 0) return list;
  const last = list[list.length - 1];
  if ((!last || batch[0]!.fileIndex > last.fileIndex) && strictlyIncreasing(batch)) {
    const merged = [...list, ...batch];
    const before = outcomeStats(list);
    if (before.isOrdered) {
      const added = outcomeStats(batch);
      statsByList.set(merged, {
        copiedCount: before.copiedCount + added.copiedCount,
        skippedCount: before.skippedCount + added.skippedCount,
        isOrdered: true,
      });
    }
    return merged;
  }
  const byIndex = new Map(list.map((outcome) => [outcome.fileIndex, outcome]));
  for (const outcome of batch) byIndex.set(outcome.fileIndex, outcome);
  return [...byIndex.values()].sort((a, b) => a.fileIndex - b.fileIndex);
}

/** The file's outcome in the list, if it has one. */
export function outcomeAt(list: OutcomeList, fileIndex: number): FileOutcome | undefined {
  if (list.length === 0) return undefined;
  if (!outcomeStats(list).isOrdered) return list.find((outcome) => outcome.fileIndex === fileIndex);
  const first = list[0]!.fileIndex;
  const last = list[list.length - 1]!.fileIndex;
  if (fileIndex < first || fileIndex > last) return undefined;
  if (first === 0 && last === list.length - 1) return list[fileIndex];
  let low = 0;
  let high = list.length - 1;
  while (low <= high) {
    const middle = (low + high) >>> 1;
    const found = list[middle]!;
    if (found.fileIndex === fileIndex) return found;
    if (found.fileIndex < fileIndex) low = middle + 1;
    else high = middle - 1;
  }
  return undefined;
}

/** Whether the list holds an outcome for the file. */
export function hasOutcome(list: OutcomeList, fileIndex: number): boolean {
  return outcomeAt(list, fileIndex) !== undefined;
}
