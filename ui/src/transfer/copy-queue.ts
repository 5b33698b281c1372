// Copies asked for while another runs or is paused wait here; the engine runs one at a time.
// The queue lives in the main window's memory only.
//
// The queue panel's edits carry the revision they were made from: an edit made from an older view
// is refused rather than applied to a queue that has changed since.

import { checkNativeId } from './native-id';
import type { StartOptions } from './transfer-session';

export type RouteSource = 'context_menu' | 'hotkey';

export interface QueuedBatchOptions extends StartOptions {
  symlinkMode: boolean;
  privacyGuard: boolean;
}

export interface QueuedBatch {
  files: string[];
  /** Null: the destination is chosen when the batch starts. */
  destination: string | null;
  /** How a batch from the file manager came. */
  source: RouteSource | null;
  options: QueuedBatchOptions;
  /** Total size from the staging list, else null. */
  knownBytes: number | null;
  /** The batch's number as decimal text, never reused while the page lives. */
  requestId: string;
}

export interface QueueSnapshotItem {
  requestId: string;
  selectionCount: number;
  knownBytes: number | null;
  sizeUnknown: boolean;
  destination: string;
  /** 0 for the next to start. */
  position: number;
}

export interface QueueSnapshot {
  revision: number;
  error: string | null;
  items: readonly QueueSnapshotItem[];
}

export const QUEUE_CHANGED = 'The queue changed. Your edit was not applied.';
export const BATCH_GONE = 'That batch already started or was removed.';
export const DESTINATION_CHOSEN_LATER = 'Destination chosen when it starts';

export interface CopyQueue {
  getSnapshot(): QueueSnapshot;
  subscribe(listener: () => void): () => void;
  /** Appends a batch; answers its requestId. */
  enqueue(batch: Omit<QueuedBatch, 'requestId'>): string;
  reorder(requestIds: readonly string[], seenRevision: number): void;
  remove(requestId: string, seenRevision: number): void;
  /** Removes and answers the first batch, or null when none waits. */
  takeNext(): QueuedBatch | null;
}

interface QueueState {
  nextId: number;
  revision: number;
  items: readonly QueuedBatch[];
  error: string | null;
}

function snapshotOf(state: QueueState): QueueSnapshot {
  return {
    revision: state.revision,
    error: state.error,
    items: state.items.map((batch, position) => ({
      requestId: batch.requestId,
      selectionCount: batch.files.length,
      knownBytes: batch.knownBytes,
      sizeUnknown: batch.knownBytes === null,
      destination: batch.destination ?? DESTINATION_CHOSEN_LATER,
      position,
    })),
  };
}

function isRearrangement(ids: readonly string[], items: readonly QueuedBatch[]): boolean {
  if (ids.length !== items.length || new Set(ids).size !== ids.length) return false;
  const current = new Set(items.map((batch) => batch.requestId));
  return ids.every((id) => current.has(id));
}

export function createCopyQueue(): CopyQueue {
  let state: QueueState = { nextId: 1, revision: 0, items: [], error: null };
  let snapshot = snapshotOf(state);
  const listeners = new Set<() => void>();

  function replace(next: QueueState): void {
    state = next;
    snapshot = snapshotOf(state);
    for (const listener of [...listeners]) listener();
  }

  const refuse = (error: string) => replace({ ...state, error });
  const accept = (items: readonly QueuedBatch[], nextId = state.nextId) =>
    replace({ nextId, revision: state.revision + 1, items, error: null });

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    enqueue(batch) {
      const requestId = checkNativeId(String(state.nextId));
      const queued: QueuedBatch = {
        ...batch,
        files: [...batch.files],
        options: { ...batch.options },
        requestId,
      };
      accept([...state.items, queued], state.nextId + 1);
      return requestId;
    },
    reorder(requestIds, seenRevision) {
      if (seenRevision !== state.revision || !isRearrangement(requestIds, state.items)) {
        refuse(QUEUE_CHANGED);
        return;
      }
      const byId = new Map(state.items.map((batch) => [batch.requestId, batch]));
      accept(requestIds.map((id) => byId.get(id)!));
    },
    remove(requestId, seenRevision) {
      if (!state.items.some((batch) => batch.requestId === requestId)) refuse(BATCH_GONE);
      else if (seenRevision !== state.revision) refuse(QUEUE_CHANGED);
      else accept(state.items.filter((batch) => batch.requestId !== requestId));
    },
    takeNext() {
      const [first, ...rest] = state.items;
      if (!first) return null;
      accept(rest);
      return first;
    },
  };
}
