// Thin React bindings: the models keep their own state; components only read it and redraw.

import { useEffect, useMemo, useSyncExternalStore } from 'react';
import type { ActivityInputs, ActivityModel } from './activity-model';
import type { ConflictController, ConflictInputs, ConflictOutputs } from './conflict-controller';
import type { CopyQueue, QueueSnapshot } from './copy-queue';
import type { OutcomeStream } from './outcome-stream';
import type { ConflictAction } from './transfer-events';
import type { TransferSession, TransferSessionState } from './transfer-session';

export function useTransferSession(session: TransferSession): TransferSessionState {
  return useSyncExternalStore(session.subscribe, session.getState);
}

export function useQueueSnapshot(queue: CopyQueue): QueueSnapshot {
  return useSyncExternalStore(queue.subscribe, queue.getSnapshot);
}

/** The activity of the copy, rebuilt when its inputs change or outcomes were merged. */
export function useActivityModel(stream: OutcomeStream, inputs: ActivityInputs): ActivityModel {
  const version = useSyncExternalStore(stream.subscribe, stream.getVersion);
  const { copyKey, status, files, telemetry, result, error, conflict, systemFilesSkipped } = inputs;
  return useMemo(
    () =>
      stream.update({
        copyKey,
        status,
        files,
        telemetry,
        result,
        error,
        conflict,
        systemFilesSkipped,
      }),
    // The version stands for the stream's own changes: merged outcomes, a new transfer id.
    [
      stream,
      version,
      copyKey,
      status,
      files,
      telemetry,
      result,
      error,
      conflict,
      systemFilesSkipped,
    ],
  );
}

export interface ConflictView extends ConflictOutputs {
  answer(action: ConflictAction, forAll: boolean): void;
}

/** What to show of the engine's conflict; the automatic answer is sent after the render. */
export function useConflictController(
  controller: ConflictController,
  inputs: ConflictInputs,
): ConflictView {
  useSyncExternalStore(controller.subscribe, controller.getVersion);
  const { conflict, policy, resolve, copyKey } = inputs;
  useEffect(() => {
    controller.sync({ conflict, policy, resolve, copyKey });
  }, [controller, conflict, policy, resolve, copyKey]);
  return { ...controller.outputs(inputs), answer: controller.answer };
}
