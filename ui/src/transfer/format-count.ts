// Counts with en-US digit grouping; the noun takes the singular only for exactly 1.
import { madeAtFirstUse } from '../shell/made-at-first-use';

const grouping = madeAtFirstUse(() => new Intl.NumberFormat('en-US'));

/** A count with en-US digit grouping: 1,234. */
export function groupDigits(count: number): string {
  return grouping().format(count);
}

/** "1 item", "0 items", "1,204 items". Anything but a finite number counts as 0. */
export function formatCount(count: number, word: string): string {
  const n = Number.isFinite(count) ? count : 0;
  return `${groupDigits(n)} ${n === 1 ? word : `${word}s`}`;
}
