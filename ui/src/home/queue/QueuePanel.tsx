import { ArrowDown, ArrowUp, Folder, X } from 'lucide-react';
import type { QueueSnapshot } from '../../transfer/copy-queue';
import { formatCount } from '../../transfer/format-count';
import { formatQueueSize } from '../../transfer/format-sizes';
import { movedOrder, waitingText } from './queue-panel-texts';

export interface QueuePanelProps {
  model: QueueSnapshot;
  onReorder(requestIds: string[], revision: number): void;
  onRemove(requestId: string, revision: number): void;
}

/** "Next up": the batches waiting behind the running copy, in the order they will start. */
export function QueuePanel({ model, onReorder, onRemove }: QueuePanelProps) {
  if (model.items.length === 0 && model.error === null) return null;
  const items = [...model.items].sort((a, b) => a.position - b.position);
  const ids = items.map((item) => item.requestId);
  const move = (position: number, by: -1 | 1) => {
    const order = movedOrder(ids, position, by);
    if (order) onReorder(order, model.revision);
  };
  const count = items.length;
  return (
    <section
      aria-label="Next up"
      className="f-surface mx-auto mt-2.5 w-[340px] max-w-full px-3 py-2.5 text-[12.5px]"
    >
      <div className="flex items-baseline justify-between gap-3">
        <h2 className="text-[13.5px] font-semibold">Next up</h2>
        <span className="text-[11.5px] text-[var(--f-text-muted)]">{waitingText(count)}</span>
      </div>
      {model.error && (
        <p role="alert" className="f-notice">
          {model.error}
        </p>
      )}
      {count > 0 && (
        <ol className="mt-2 flex flex-col gap-[5px]">
          {items.map((item, index) => (
            <li
              key={item.requestId}
              className="f-raised-row grid grid-cols-[auto_1fr_auto] items-center gap-[9px] px-2 py-1.5"
            >
              <span
                aria-hidden
                className="flex size-[22px] items-center justify-center rounded-full bg-[var(--f-track)] text-[11px] font-semibold text-[var(--f-accent-text)] shadow-[inset_0_1px_2px_#000a]"
              >
                {index + 1}
              </span>
              <div className="min-w-0">
                <div className="flex items-center gap-1.5" title={item.destination}>
                  <Folder className="size-[13px] shrink-0 text-[var(--f-text-muted)]" aria-hidden />
                  <span className="truncate">{item.destination}</span>
                </div>
                <div className="text-[11.5px] text-[var(--f-text-muted)]">
                  {formatCount(item.selectionCount, 'item')} ·{' '}
                  {formatQueueSize(item.sizeUnknown ? null : item.knownBytes)}
                </div>
              </div>
              <div className="flex gap-1">
                <button
                  type="button"
                  className="f-icon-button"
                  aria-label={`Move ${item.destination} up`}
                  disabled={index === 0}
                  onClick={() => move(index, -1)}
                >
                  <ArrowUp aria-hidden />
                </button>
                <button
                  type="button"
                  className="f-icon-button"
                  aria-label={`Move ${item.destination} down`}
                  disabled={index === count - 1}
                  onClick={() => move(index, 1)}
                >
                  <ArrowDown aria-hidden />
                </button>
                <button
                  type="button"
                  className="f-icon-button"
                  aria-label={`Remove ${item.destination} from queue`}
                  onClick={() => onRemove(item.requestId, model.revision)}
                >
                  <X aria-hidden />
                </button>
              </div>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
