// The History view's filters and search: which entries it shows.
import type { HistoryEntry } from './history-entry';

export type HistoryFilter = 'all' | 'copied' | 'skips' | 'stopped' | 'cancelled';

type Filtered = Pick<HistoryEntry, 'filesSkipped' | 'destination' | 'sources'> & {
  outcome?: HistoryEntry['outcome'] | undefined;
};

/** In the order shown; an entry without an outcome counts as copied. */
export const HISTORY_FILTERS: readonly {
  id: HistoryFilter;
  label: string;
  keeps(entry: Filtered): boolean;
}[] = [
  { id: 'all', label: 'All', keeps: () => true },
  {
    id: 'copied',
    label: 'Copied',
    keeps: (e) => (e.outcome ?? 'copied') === 'copied' && !(e.filesSkipped > 0),
  },
  {
    id: 'skips',
    label: 'With skips',
    keeps: (e) => (e.outcome ?? 'copied') === 'copied' && e.filesSkipped > 0,
  },
  { id: 'stopped', label: 'Stopped', keeps: (e) => e.outcome === 'error' },
  { id: 'cancelled', label: 'Cancelled', keeps: (e) => e.outcome === 'cancelled' },
];

/** The entries the filter keeps whose destination or a source contains the search text, without
 * regard to letter case. */
export function filterHistory<T extends Filtered>(
  entries: readonly T[],
  filter: HistoryFilter,
  search: string,
): T[] {
  const keeps = HISTORY_FILTERS.find((f) => f.id === filter)?.keeps ?? (() => true);
  const needle = search.trim().toLowerCase();
  const matches = (path: unknown) =>
    typeof path === 'string' && path.toLowerCase().includes(needle);
  return entries.filter(
    (entry) =>
      keeps(entry) &&
      (needle === '' ||
        matches(entry.destination) ||
        (Array.isArray(entry.sources) && entry.sources.some(matches))),
  );
}

/** The search sound a change of the search text plays: blank to not blank opens, back closes. */
export function searchSound(before: string, after: string): 'searchOpen' | 'searchClose' | null {
  const was = before.trim() !== '';
  const is = after.trim() !== '';
  if (!was && is) return 'searchOpen';
  if (was && !is) return 'searchClose';
  return null;
}
