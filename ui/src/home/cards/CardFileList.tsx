import { useState } from 'react';
import { cn } from '../../styles/cn';
import type { CardFileStatus, TransferCardModel } from '../../transfer/transfer-card-model';

const FILE_STATUS: Record<CardFileStatus, { word: string; className: string }> = {
  done: { word: 'Copied', className: 'text-[var(--f-success)]' },
  skipped: { word: 'Skipped', className: 'text-[var(--f-text-3)]' },
  active: { word: 'Copying', className: 'text-[var(--f-text-1)]' },
  error: { word: 'Not copied', className: 'text-destructive' },
  pending: { word: 'Waiting', className: 'text-[var(--f-text-3)]' },
};

const ROW_PX = 30;
const LIST_PX = 160;
/** Past this many files only the rows in sight are drawn: a plan may hold a great many. */
const DRAW_ALL_UP_TO = 400;
const SPARE_ROWS = 8;

/** The card's list of the copy's files, 160 px high and scrolling. */
export function CardFileList({ files }: { files: TransferCardModel['files'] }) {
  const [scrollTop, setScrollTop] = useState(0);
  const windowed = files.length > DRAW_ALL_UP_TO;
  const first = windowed ? Math.max(0, Math.floor(scrollTop / ROW_PX) - SPARE_ROWS) : 0;
  const last = windowed
    ? Math.min(files.length, first + Math.ceil(LIST_PX / ROW_PX) + 2 * SPARE_ROWS)
    : files.length;
  return (
    <ul
      aria-label="Files"
      onScroll={windowed ? (event) => setScrollTop(event.currentTarget.scrollTop) : undefined}
      className="max-h-40 overflow-y-auto rounded-lg border border-[var(--f-stroke)] text-[13px]"
    >
      {first > 0 && <li aria-hidden style={{ height: first * ROW_PX }} />}
      {files.slice(first, last).map((file, i) => (
        <li
          key={first + i}
          className="flex h-[30px] items-center justify-between gap-3 border-b border-[var(--f-stroke)] px-3 last:border-b-0"
        >
          <span
            className={cn(
              'truncate text-[var(--f-text-1)]',
              file.status === 'active' && 'font-semibold',
            )}
          >
            {file.name}
          </span>
          <span className={cn('shrink-0 text-xs', FILE_STATUS[file.status].className)}>
            {FILE_STATUS[file.status].word}
          </span>
        </li>
      ))}
      {last < files.length && <li aria-hidden style={{ height: (files.length - last) * ROW_PX }} />}
    </ul>
  );
}
