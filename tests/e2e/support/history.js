// The copies the program recorded: history.jsonl in its application-data folder, one entry a
// line, as the front end appended them.

import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

/** Every entry of history.jsonl, oldest first; none while the file is missing. */
export function historyEntries(fenk) {
  const file = join(fenk.dataDir, 'history.jsonl');
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => JSON.parse(line));
}

/** The entries of history.jsonl once it holds `count` of them. */
export function entriesOnceThere(fenk, count, limitMs = 10_000) {
  return fenk.waitUntil(
    () => {
      const entries = historyEntries(fenk);
      return entries.length === count ? entries : null;
    },
    limitMs,
    `${count} history entries`,
  );
}
