// The F's "Retrying…" mark on a receipt. The main window prepares and runs every retry; the F marks
// the receipt when it asks and lets the mark go when the main window's copy changes, or when the
// main window, having taken the request up, drops it again (its preparation was refused).

export interface RetryMark {
  transferId: string;
  /** The copy that was the main window's when the retry was asked for. */
  copyKey: number | null;
  /** The main window has shown this retry as its own. */
  seen: boolean;
}

/** What the F reads of the main window's snapshot here. */
export interface RetrySnapshot {
  copyKey: number;
  /** The history id the main window is retrying; absent from main windows that do not say. */
  retryingTransferId?: string | null;
}

export function requestRetryMark(transferId: string, snapshot: RetrySnapshot | null): RetryMark {
  return { transferId, copyKey: snapshot?.copyKey ?? null, seen: false };
}

export function retryMarkAfter(mark: RetryMark | null, snapshot: RetrySnapshot): RetryMark | null {
  if (mark === null) return null;
  // Asked before any snapshot had come: the first one is the copy it was asked under.
  if (mark.copyKey === null) mark = { ...mark, copyKey: snapshot.copyKey };
  if (snapshot.copyKey !== mark.copyKey) return null;
  if (!('retryingTransferId' in snapshot)) return mark;
  if (snapshot.retryingTransferId === mark.transferId)
    return mark.seen ? mark : { ...mark, seen: true };
  return mark.seen ? null : mark;
}
