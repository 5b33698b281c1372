// Thin React bindings: the models keep their own state; components only read it and redraw.
// The copy's activity and conflicts are followed by the main window's copy watch, outside React.

import { useSyncExternalStore } from 'react';
import type { CopyQueue, QueueSnapshot } from './copy-queue';
import type { TransferSession, TransferSessionState } from './transfer-session';

export function useTransferSession(session: TransferSession): TransferSessionState {
  return useSyncExternalStore(session.subscribe, session.getState);
}

export function useQueueSnapshot(queue: CopyQueue): QueueSnapshot {
  return useSyncExternalStore(queue.subscribe, queue.getSnapshot);
}
