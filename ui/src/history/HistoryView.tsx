// The History tab's list: past copies by day, with a filter by outcome, a search over folders,
// clearing the whole history, and per copy "Open folder" and "Copy again".
import { Search } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../host/host';
import { historyEntryTime, historyEntryTitle } from '../home/history-entry-texts';
import { Hint } from '../main-window/Hint';
import { playNamedSound } from '../sounds/sounds';
import { cn } from '../styles/cn';
import { failureLine } from '../transfer/failure-explanation';
import { formatBytes } from '../transfer/format-sizes';
import {
  groupByDay,
  hasFullSourcePaths,
  outcomeLabel,
  outcomeTone,
  type OutcomeTone,
} from './history-display';
import type { HistoryEntry } from './history-entry';
import { filterHistory, HISTORY_FILTERS, searchSound, type HistoryFilter } from './history-filter';
import { TechnicalDetails } from './TechnicalDetails';

export interface HistoryViewProps {
  /** The time day labels are made against; the time of each rendering when absent. */
  now?: number;
  onCopyAgain(sources: string[]): void;
  onOpenFolder(path: string): void;
}

const MARKS: Record<OutcomeTone, { mark: string; className: string }> = {
  success: { mark: '✓', className: 'text-[var(--f-success)]' },
  caution: { mark: '!', className: 'text-[var(--f-caution)]' },
  critical: { mark: '✕', className: 'text-[var(--f-critical)]' },
  neutral: { mark: '–', className: 'text-[var(--f-neutral)]' },
};

const FOCUS =
  'focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-[var(--f-focus)]';
const ENTRY_BUTTON = cn(
  'h-8 shrink-0 rounded-md border border-[var(--f-stroke)] px-3 text-xs text-foreground hover:bg-foreground/[0.04]',
  FOCUS,
);

export const CLEAR_HISTORY_QUESTION =
  'Clear all transfer history and local verification evidence? Copied files and exported receipts are not affected.';

const isEntry = (value: unknown): value is HistoryEntry =>
  typeof value === 'object' &&
  value !== null &&
  Number.isFinite((value as HistoryEntry).timestamp) &&
  typeof (value as HistoryEntry).destination === 'string';

export function HistoryView({ now, onCopyAgain, onOpenFolder }: HistoryViewProps) {
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<HistoryFilter>('all');
  const filterGroup = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    invoke('get_transfer_history').then(
      (answer) => live && setEntries(Array.isArray(answer) ? answer.filter(isEntry) : []),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const changeSearch = (next: string) => {
    const sound = searchSound(search, next);
    if (sound) playNamedSound(sound);
    setSearch(next);
  };

  const clear = () => {
    if (!window.confirm(CLEAR_HISTORY_QUESTION)) return;
    invoke('clear_transfer_history').then(
      () => setEntries([]),
      () => {},
    );
  };

  const moveFilter = (event: React.KeyboardEvent) => {
    const step =
      event.key === 'ArrowRight' || event.key === 'ArrowDown'
        ? 1
        : event.key === 'ArrowLeft' || event.key === 'ArrowUp'
          ? -1
          : 0;
    if (step === 0) return;
    event.preventDefault();
    const at = HISTORY_FILTERS.findIndex((f) => f.id === filter);
    const next = HISTORY_FILTERS[(at + step + HISTORY_FILTERS.length) % HISTORY_FILTERS.length]!;
    setFilter(next.id);
    requestAnimationFrame(() =>
      filterGroup.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus(),
    );
  };

  const groups = groupByDay(filterHistory(entries, filter, search), now ?? Date.now());

  return (
    <div className="flex min-w-0 flex-col gap-4 p-6">
      <div className="flex items-center gap-3">
        <h1 className="font-heading text-xl font-semibold text-foreground">History</h1>
        <span className="flex-1" />
        {entries.length > 0 && (
          <button
            type="button"
            onClick={clear}
            className={cn(
              'h-8 rounded-md px-3 text-[13px] text-destructive hover:bg-destructive/10',
              FOCUS,
            )}
          >
            Clear history
          </button>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <label className="relative min-w-[220px] flex-1">
          <Search
            aria-hidden
            className="pointer-events-none absolute top-1/2 left-2.5 size-[13px] -translate-y-1/2 text-muted-foreground"
          />
          <input
            type="search"
            aria-label="Search history"
            placeholder="Search by folder or file name"
            value={search}
            onChange={(event) => changeSearch(event.target.value)}
            className={cn(
              'h-8 w-full rounded-md border border-[var(--f-stroke)] bg-[var(--f-control)] pr-2 pl-8 text-[13px] text-foreground placeholder:text-muted-foreground',
              FOCUS,
            )}
          />
        </label>
        <div
          ref={filterGroup}
          role="radiogroup"
          aria-label="Filter"
          className="flex flex-wrap gap-1"
          onKeyDown={moveFilter}
        >
          {HISTORY_FILTERS.map(({ id, label }) => (
            <button
              key={id}
              type="button"
              role="radio"
              aria-checked={filter === id}
              tabIndex={filter === id ? 0 : -1}
              onClick={() => setFilter(id)}
              className={cn(
                'h-8 rounded-md px-3 text-xs transition-colors',
                filter === id
                  ? 'bg-foreground/[0.08] text-foreground'
                  : 'text-muted-foreground hover:text-foreground',
                FOCUS,
              )}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      {entries.length === 0 && (
        <p className="text-[13px] text-muted-foreground">Every copy you make will appear here.</p>
      )}
      {groups.map((group) => (
        <section key={group.label} aria-label={group.label} className="flex flex-col gap-2">
          <h2 className="text-xs font-semibold text-muted-foreground">{group.label}</h2>
          {group.entries.map((entry, index) => (
            <HistoryCard
              key={`${entry.id}-${index}`}
              entry={entry}
              onCopyAgain={onCopyAgain}
              onOpenFolder={onOpenFolder}
            />
          ))}
        </section>
      ))}
    </div>
  );
}

function HistoryCard({
  entry,
  onCopyAgain,
  onOpenFolder,
}: {
  entry: HistoryEntry;
  onCopyAgain(sources: string[]): void;
  onOpenFolder(path: string): void;
}) {
  const tone = MARKS[outcomeTone(entry)];
  const title = historyEntryTitle(entry);
  const canCopyAgain = hasFullSourcePaths(entry);
  const error = entry.errorMessage ? failureLine(entry.errorMessage) : null;
  const copyAgain = (
    <button
      type="button"
      aria-label={`Copy again: ${title}`}
      aria-disabled={canCopyAgain ? undefined : true}
      onClick={() => {
        if (canCopyAgain)
          onCopyAgain((entry.sources as unknown[]).filter((s) => typeof s === 'string'));
      }}
      className={cn(
        ENTRY_BUTTON,
        !canCopyAgain && 'cursor-default opacity-40 hover:bg-transparent',
      )}
    >
      Copy again
    </button>
  );
  return (
    <div className="flex items-center gap-3 rounded-lg border border-[var(--f-stroke)] bg-[var(--f-card)] p-3.5">
      <span aria-hidden className={cn('w-3 shrink-0 text-[13px] font-semibold', tone.className)}>
        {tone.mark}
      </span>
      <div className="min-w-0 flex-1">
        <p className="truncate text-[13px] font-semibold text-foreground">{title}</p>
        <p className="truncate text-xs text-muted-foreground">
          {[
            historyEntryTime(entry.timestamp),
            formatBytes(entry.totalBytes),
            outcomeLabel(entry),
            entry.destination,
          ].join(' · ')}
        </p>
        {error && (
          <div className="mt-1 text-xs">
            <p className="break-words text-destructive">{error.text}</p>
            {error.technicalDetail && <TechnicalDetails detail={error.technicalDetail} />}
          </div>
        )}
      </div>
      <button
        type="button"
        className={ENTRY_BUTTON}
        onClick={() => onOpenFolder(entry.destination)}
      >
        Open folder
      </button>
      {canCopyAgain ? (
        copyAgain
      ) : (
        <Hint text="This older entry has no full source paths">{copyAgain}</Hint>
      )}
    </div>
  );
}
