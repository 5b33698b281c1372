import type { HistoryEntry } from '../history/history-entry';
import {
  groupByDay,
  outcomeLabel,
  outcomeTone,
  type OutcomeTone,
} from '../history/history-display';
import { cn } from '../styles/cn';
import type { TransferCardModel } from '../transfer/transfer-card-model';
import { progressValue } from './cards/transfer-card-texts';
import { wholePercent } from './live-activity/capsule-texts';
import { historyEntryTime, historyEntryTitle } from './history-entry-texts';

const MARKS: Record<OutcomeTone, { mark: string; className: string }> = {
  success: { mark: '✓', className: 'text-[var(--f-success)]' },
  caution: { mark: '!', className: 'text-[var(--f-caution)]' },
  critical: { mark: '✕', className: 'text-[var(--f-critical)]' },
  neutral: { mark: '–', className: 'text-[var(--f-neutral)]' },
};

const SHOWN_ENTRIES = 8;

export interface ActivityAsideProps {
  history: readonly HistoryEntry[];
  live: TransferCardModel | null;
  nowMs: number;
  onShowHistory(): void;
}

/** Home's side column: the copy that needs the user, the copy under way and the latest history. */
export function ActivityAside({ history, live, nowMs, onShowHistory }: ActivityAsideProps) {
  const latest = [...history]
    .filter((entry) => Number.isFinite(entry?.timestamp))
    .sort((a, b) => b.timestamp - a.timestamp)
    .slice(0, SHOWN_ENTRIES);
  return (
    <aside
      aria-label="Activity"
      className="flex w-[300px] shrink-0 flex-col gap-3 overflow-y-auto border-l border-[var(--f-stroke)] bg-foreground/[0.02] p-5"
    >
      <h2 className="text-xs font-semibold text-[var(--f-text-2)]">Activity</h2>
      {live && (live.state === 'conflict' || live.state === 'error') && (
        <div>
          <p className="mb-1 text-[11px] font-semibold text-[var(--f-caution)]">Needs you</p>
          <div className="rounded-lg bg-[var(--f-caution-fill)]/10 p-3">
            <p className="truncate text-[13px] font-semibold text-[var(--f-text-1)]">
              {historyEntryTitle(live)}
            </p>
            <p className="text-xs text-[var(--f-caution)]">
              {live.state === 'conflict' ? 'Waiting for your decision' : 'Copy stopped'}
            </p>
          </div>
        </div>
      )}
      {live && (live.state === 'running' || live.state === 'paused') && (
        <div>
          <p className="mb-1 text-[11px] text-[var(--f-text-2)]">Now</p>
          <div className="rounded-lg bg-primary/10 p-3">
            <p className="truncate text-[13px] font-semibold text-[var(--f-text-1)]">
              {historyEntryTitle(live)}
            </p>
            <div className="my-2 h-[3px] overflow-hidden rounded-full bg-[var(--f-track)]">
              <div
                className="h-full bg-primary"
                style={{ width: `${progressValue(live.percent)}%` }}
              />
            </div>
            <p className="text-xs text-[var(--f-text-2)] tabular-nums">
              {wholePercent(live.percent)}%{live.state === 'paused' ? ' · paused' : ''}
            </p>
          </div>
        </div>
      )}
      {groupByDay(latest, nowMs).map((group) => (
        <div key={group.label}>
          <p className="mb-1 text-[11px] text-[var(--f-text-2)]">{group.label}</p>
          <ul>
            {group.entries.map((entry, i) => {
              const tone = MARKS[outcomeTone(entry)];
              return (
                <li
                  key={`${entry.id}-${i}`}
                  className="flex items-start gap-2 border-b border-[var(--f-stroke)] py-2"
                >
                  <span aria-hidden className={cn('w-3 text-[13px] font-semibold', tone.className)}>
                    {tone.mark}
                  </span>
                  <div className="min-w-0">
                    <p className="truncate text-[13px] font-semibold text-[var(--f-text-1)]">
                      {historyEntryTitle(entry)}
                    </p>
                    <p className="text-xs text-[var(--f-text-2)]">
                      {historyEntryTime(entry.timestamp)} · {outcomeLabel(entry)}
                    </p>
                  </div>
                </li>
              );
            })}
          </ul>
        </div>
      ))}
      <button
        type="button"
        onClick={onShowHistory}
        className="mt-auto self-start text-[13px] text-primary hover:underline focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]"
      >
        See all history
      </button>
    </aside>
  );
}
