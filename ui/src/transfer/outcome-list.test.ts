import { describe, expect, it } from 'vitest';
import { hasOutcome, mergeOutcomes, outcomeStats } from './outcome-list';
import type { FileOutcome } from './transfer-events';

const copied = (fileIndex: number): FileOutcome => ({
  fileIndex,
  name: `f${fileIndex}`,
  status: 'copied',
});
const skipped = (fileIndex: number): FileOutcome => ({ ...copied(fileIndex), status: 'skipped' });
const indexes = (list: readonly FileOutcome[]) => list.map((outcome) => outcome.fileIndex);

describe('mergeOutcomes', () => {
  it('leaves the list as it is for an empty batch', () => {
    const list = [copied(0)];
    expect(mergeOutcomes(list, [])).toBe(list);
  });

  it.each([
    ['continues the list', [0, 1], [2, 3], [0, 1, 2, 3]],
    ['fills an empty list', [], [4, 6], [4, 6]],
    ['comes before the list', [5, 6], [1, 2], [1, 2, 5, 6]],
    ['overlaps the list', [0, 2, 4], [1, 3, 5], [0, 1, 2, 3, 4, 5]],
    ['arrives out of order', [0], [3, 2, 1], [0, 1, 2, 3]],
  ])('keeps the list sorted when the batch %s', (_name, before, batch, after) => {
    const merged = mergeOutcomes(before.map(copied), batch.map(copied));
    expect(indexes(merged)).toEqual(after);
    expect(outcomeStats(merged)).toEqual({
      copiedCount: after.length,
      skippedCount: 0,
      isOrdered: true,
    });
  });

  it('lets a later outcome for a file replace the earlier one', () => {
    const merged = mergeOutcomes([copied(0), copied(1), copied(2)], [skipped(1)]);
    expect(merged).toEqual([copied(0), skipped(1), copied(2)]);
    expect(outcomeStats(merged)).toMatchObject({ copiedCount: 2, skippedCount: 1 });
  });

  it('repeats inside one batch keep the last outcome', () => {
    expect(mergeOutcomes([], [copied(1), skipped(1)])).toEqual([skipped(1)]);
  });

  it('never changes the list it was given', () => {
    const list = [copied(0), copied(2)];
    mergeOutcomes(list, [copied(1)]);
    mergeOutcomes(list, [copied(3)]);
    expect(indexes(list)).toEqual([0, 2]);
  });

  it('carries the counts of an appended list over', () => {
    let list: readonly FileOutcome[] = [];
    for (let batch = 0; batch < 5; batch += 1) {
      list = mergeOutcomes(list, [copied(batch * 2), skipped(batch * 2 + 1)]);
    }
    expect(outcomeStats(list)).toEqual({ copiedCount: 5, skippedCount: 5, isOrdered: true });
  });
});

describe('outcomeStats', () => {
  it('notices a list that is not ordered', () => {
    expect(outcomeStats([copied(2), copied(1)]).isOrdered).toBe(false);
    expect(outcomeStats([copied(1), copied(1)]).isOrdered).toBe(false);
  });
});

describe('hasOutcome', () => {
  const dense = [0, 1, 2, 3].map(copied);
  const sparse = [2, 5, 9, 14].map(copied);
  const unordered = [9, 2, 5].map(copied);
  it.each<[string, FileOutcome[], number, boolean]>([
    ['an empty list', [], 0, false],
    ['a dense list', dense, 3, true],
    ['a dense list, past its end', dense, 4, false],
    ['a sparse list, below its first', sparse, 1, false],
    ['a sparse list, above its last', sparse, 15, false],
    ['a sparse list, present', sparse, 9, true],
    ['a sparse list, in a gap', sparse, 6, false],
    ['an unordered list, present', unordered, 2, true],
    ['an unordered list, absent', unordered, 3, false],
  ])('in %s', (_name, list, fileIndex, found) => {
    expect(hasOutcome(list, fileIndex)).toBe(found);
  });
});
