// Counts with en-US digit grouping; the noun takes the singular only for exactly 1.

const grouping = new Intl.NumberFormat('en-US');

/** "1 item", "0 items", "1,204 items". Anything but a finite number counts as 0. */
export function formatCount(count: number, word: string): string {
  const n = Number.isFinite(count) ? count : 0;
  return `${grouping.format(n)} ${n === 1 ? word : `${word}s`}`;
}
