import { FilePlus, FolderPlus, X } from 'lucide-react';
import type { ReactNode } from 'react';
import { CONFLICT_POLICIES, type ConflictPolicy } from '../../transfer/conflict-policy';
import { formatBytes } from '../../transfer/format-sizes';
import type { CopyChoices } from '../../main-window/session-settings';
import type { StagingList, StagingSnapshot } from './staging-list';
import { stagingSummaryText } from './staging-summary-text';

export interface StagingPanelProps {
  staging: StagingList;
  snapshot: StagingSnapshot;
  options: CopyChoices;
  onOptionsChange(options: CopyChoices): void;
}

const QUIET_BUTTON =
  'inline-flex h-8 items-center gap-1.5 rounded-md px-2.5 text-[13px] text-[var(--f-text-1)] transition-colors hover:bg-[var(--f-subtle-hover)] focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]';

/** "Files to copy": what waits for a destination, and the choices for the next copy. */
export function StagingPanel({ staging, snapshot, options, onOptionsChange }: StagingPanelProps) {
  return (
    <section
      aria-label="Files to copy"
      className="flex flex-col gap-3 rounded-[10px] border border-primary/30 bg-primary/[0.07] p-4"
    >
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="font-heading text-xl font-semibold text-[var(--f-text-1)]">
          Copy <span className="text-primary">{stagingSummaryText(snapshot.summary)}</span>
        </h2>
        <div className="flex items-center gap-1">
          <button type="button" className={QUIET_BUTTON} onClick={() => void staging.pickFiles()}>
            <FilePlus className="size-4" aria-hidden />
            Add files
          </button>
          <button type="button" className={QUIET_BUTTON} onClick={() => void staging.pickFolders()}>
            <FolderPlus className="size-4" aria-hidden />
            Add folder
          </button>
          <button type="button" className={QUIET_BUTTON} onClick={staging.clear}>
            Clear
          </button>
        </div>
      </div>
      <ul aria-label="Staged items" className="flex flex-wrap gap-2">
        {snapshot.items.map((item) => (
          <li
            key={item.path}
            className="flex h-7 items-center gap-2 rounded-full border border-[var(--f-stroke)] bg-[var(--f-control)] pr-1 pl-3 text-[13px]"
          >
            <span className="max-w-[220px] truncate text-[var(--f-text-1)]" title={item.path}>
              {item.name}
            </span>
            {item.missing ? (
              <span className="text-xs text-[var(--f-caution)]">Missing</span>
            ) : (
              item.size !== null && (
                <span className="text-xs text-[var(--f-text-2)]">{formatBytes(item.size)}</span>
              )
            )}
            <button
              type="button"
              aria-label={`Remove ${item.name}`}
              onClick={() => staging.remove(item.path)}
              className="flex size-5 items-center justify-center rounded-full text-[var(--f-text-2)] hover:bg-[var(--f-subtle-hover)] hover:text-[var(--f-text-1)] focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]"
            >
              <X className="size-3" aria-hidden />
            </button>
          </li>
        ))}
      </ul>
      <div className="flex flex-wrap gap-4">
        <Choice label="If a file exists">
          <select
            value={options.conflict}
            onChange={(event) =>
              onOptionsChange({ ...options, conflict: event.target.value as ConflictPolicy })
            }
            className={SELECT}
          >
            {CONFLICT_POLICIES.map(({ policy, label }) => (
              <option key={policy} value={policy}>
                {label}
              </option>
            ))}
          </select>
        </Choice>
        <Choice label="Photo metadata">
          <select
            value={options.privacyGuard ? 'remove' : 'keep'}
            onChange={(event) =>
              onOptionsChange({ ...options, privacyGuard: event.target.value === 'remove' })
            }
            className={SELECT}
          >
            <option value="keep">Keep</option>
            <option value="remove">Remove GPS from JPEGs</option>
          </select>
        </Choice>
        <Choice label="Make">
          <select
            value={options.symlinkMode ? 'links' : 'copies'}
            onChange={(event) =>
              onOptionsChange({ ...options, symlinkMode: event.target.value === 'links' })
            }
            className={SELECT}
          >
            <option value="copies">Copies</option>
            <option value="links">Links</option>
          </select>
        </Choice>
      </div>
      <p className="text-[13px] text-[var(--f-text-2)]">
        Now choose where they go: click a dock, press its number, or drop files straight onto one.
      </p>
    </section>
  );
}

const SELECT =
  'h-8 rounded-md border border-[var(--f-stroke)] bg-[var(--f-control)] px-2 text-[13px] text-[var(--f-text-1)] focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]';

function Choice({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-[var(--f-text-2)]">
      {label}
      {children}
    </label>
  );
}
