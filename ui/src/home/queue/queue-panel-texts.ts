// The queue panel's edits and words. A move swaps a batch with its neighbour in the order on
// screen; the edit always carries the revision of the view it was made from.
import { groupDigits } from '../../transfer/format-count';

/** The ids in the shown order with the batch at `position` moved by one place. */
export function movedOrder(ids: readonly string[], position: number, by: -1 | 1): string[] | null {
  const other = position + by;
  if (position < 0 || position >= ids.length || other < 0 || other >= ids.length) return null;
  const order = [...ids];
  [order[position], order[other]] = [order[other]!, order[position]!];
  return order;
}

/** "1 batch waiting", "3 batches waiting". */
export function waitingText(count: number): string {
  return `${groupDigits(count)} ${count === 1 ? 'batch' : 'batches'} waiting`;
}
