import { TriangleExclamationPoint } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { folderDisplayName } from '../../paths/folder-paths';
import { formatBytes } from '../../transfer/format-sizes';
import type { TransferCardModel } from '../../transfer/transfer-card-model';
import type { ConflictAction } from '../../transfer/transfer-events';
import { CardButton } from './CardButton';
import { TransferProgressBar } from './TransferProgressBar';
import {
  conflictKeyOf,
  incomingBadge,
  modifiedText,
  nFiles,
  progressValue,
} from './transfer-card-texts';

export type Resolve = (action: ConflictAction, forAll: boolean) => void;

const DESTRUCTIVE = 'border-destructive/60 text-destructive hover:bg-destructive/10';

/** The question the card asks while a name conflict waits for the user. */
export function ConflictCard({
  model,
  onResolve,
}: {
  model: TransferCardModel;
  onResolve: Resolve;
}) {
  const conflict = model.conflict!;
  const key = conflictKeyOf(conflict);
  const [forAll, setForAll] = useState(false);
  const [answeredKey, setAnsweredKey] = useState<string | null>(null);
  const [shownKey, setShownKey] = useState(key);
  const keepBoth = useRef<HTMLButtonElement>(null);

  // A new conflict is a new question: the box starts unticked.
  if (shownKey !== key) {
    setShownKey(key);
    setForAll(false);
  }

  // A refused answer releases the lock, so the same buttons work again.
  useEffect(() => {
    if (!model.conflictPending) setAnsweredKey((noted) => (noted === key ? null : noted));
  }, [model.conflictPending, key]);

  // Under an open dialog the keys stay the dialog's: a key meant there must not answer here.
  useEffect(() => {
    if (document.querySelector('[aria-modal="true"]')) return;
    keepBoth.current?.focus();
  }, [conflict.fileName, conflict.fileIndex]);

  const locked = model.conflictPending || answeredKey === key;
  const answer = (action: ConflictAction, all: boolean) => {
    if (locked) return;
    setAnsweredKey(key);
    onResolve(action, all);
  };

  const badge = incomingBadge(conflict);
  const folder = folderDisplayName(model.destination);
  return (
    <>
      <div className="flex items-start gap-3">
        <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-[var(--f-caution-fill)]/15 text-[var(--f-caution)]">
          <TriangleExclamationPoint className="size-5" aria-hidden />
        </span>
        <div className="min-w-0">
          <h3 className="truncate text-base font-semibold text-[var(--f-text-1)]">
            {conflict.fileName} is already in {folder}
          </h3>
          <p className="text-xs text-[var(--f-text-2)]">
            Copy paused at {Math.floor(progressValue(model.percent))}% · {nFiles(model.filesDone)}{' '}
            already copied · nothing has been overwritten
          </p>
        </div>
      </div>
      <TransferProgressBar percent={model.percent} state="conflict" />
      <div className="grid grid-cols-2 gap-3">
        <FileTile
          title="Incoming"
          badge={badge}
          size={conflict.srcSize}
          modified={conflict.srcModifiedEpoch}
        />
        <FileTile
          title="Already there"
          badge={null}
          size={conflict.dstSize}
          modified={conflict.dstModifiedEpoch}
        />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <CardButton
          ref={keepBoth}
          kind="primary"
          disabled={locked}
          onClick={() => answer('keep_both', forAll)}
        >
          Keep both
        </CardButton>
        <CardButton kind="secondary" disabled={locked} onClick={() => answer('skip', forAll)}>
          Skip this file
        </CardButton>
        <CardButton
          kind="secondary"
          className={DESTRUCTIVE}
          disabled={locked}
          onClick={() => answer('overwrite', forAll)}
        >
          Replace existing
        </CardButton>
        <label className="ml-auto flex items-center gap-2 text-[13px] text-[var(--f-text-2)]">
          <input
            type="checkbox"
            className="size-4 accent-[var(--f-accent)]"
            checked={forAll}
            disabled={locked}
            onChange={(event) => setForAll(event.target.checked)}
          />
          Do the same for later conflicts in this copy
        </label>
      </div>
      <div
        role="group"
        aria-label="Answer every remaining conflict in this copy"
        className="flex flex-wrap gap-2 border-t border-[var(--f-stroke)] pt-3"
      >
        <CardButton kind="secondary" disabled={locked} onClick={() => answer('skip', true)}>
          Skip all
        </CardButton>
        <CardButton
          kind="secondary"
          className={DESTRUCTIVE}
          disabled={locked}
          onClick={() => answer('overwrite', true)}
        >
          Replace all
        </CardButton>
        <CardButton kind="secondary" disabled={locked} onClick={() => answer('keep_both', true)}>
          Keep both for all
        </CardButton>
      </div>
      <p className="text-xs text-[var(--f-text-2)]">
        Keep both saves the incoming file with a number such as “(1)” added to its name. These
        choices apply to only this copy; the next copy asks again.
      </p>
    </>
  );
}

function FileTile({
  title,
  badge,
  size,
  modified,
}: {
  title: string;
  badge: string | null;
  size: number;
  modified: number;
}) {
  return (
    <div className="rounded-lg border border-[var(--f-stroke)] bg-[var(--f-control)] p-3">
      <div className="flex items-center justify-between gap-2 text-xs text-[var(--f-text-2)]">
        <span>{title}</span>
        {badge && (
          <span className="rounded-full bg-primary/10 px-2 py-0.5 text-[11px] font-medium text-primary">
            {badge}
          </span>
        )}
      </div>
      <div className="mt-1 text-[15px] font-semibold text-[var(--f-text-1)]">
        {formatBytes(size)}
      </div>
      <div className="text-xs text-[var(--f-text-2)]">{modifiedText(modified)}</div>
    </div>
  );
}
