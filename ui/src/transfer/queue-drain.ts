// Starts the next waiting copy when the current one ends. One batch per ending: a batch that
// starts ends in its turn and takes the next; a batch handed to the quick route starts nothing,
// so the batches behind it wait for some later end.

import type { CopyQueue, QueuedBatch, QueuedBatchOptions, RouteSource } from './copy-queue';
import { routeByExtension, type RoutingRule } from './extension-routing';
import type { ToastInput } from '../shell/toast-store';
import { groupDigits } from './format-count';

export interface DrainCollaborators {
  queue: CopyQueue;
  /**
   * Starts a copy as the main window does: makes the destination its last one and starts the
   * copy of the files with these options.
   */
  startCopy(destination: string, files: string[], options: QueuedBatchOptions): void;
  /** Switches the main window to Home. */
  showHome(): void;
  showToast(toast: ToastInput): void;
  /** The stored routing rules (the settings' `routingRules`); may reject. */
  readRoutingRules(): Promise<readonly RoutingRule[] | null | undefined>;
  /** Asks the quick-route window for a destination; rejects when it cannot. */
  showQuickRoute(files: string[], source: RouteSource): Promise<unknown>;
  /** Puts files on the main window's staging list, so nothing waiting is lost. */
  stageFiles(files: string[]): void;
  /** Shows the main window; may reject. */
  showMainWindow(): Promise<unknown>;
}

function startedToast(title: string, batch: QueuedBatch, destination: string): ToastInput {
  const count = batch.files.length;
  return {
    title,
    description: `${groupDigits(count)} file${count > 1 ? 's' : ''} → "${destination}"`,
  };
}

function start(
  collaborators: DrainCollaborators,
  batch: QueuedBatch,
  destination: string,
  title: string,
): void {
  collaborators.startCopy(destination, batch.files, batch.options);
  collaborators.showHome();
  collaborators.showToast(startedToast(title, batch, destination));
}

/** Takes the first waiting batch and starts it, routes it, or hands it to the quick route. */
export async function drainCopyQueue(collaborators: DrainCollaborators): Promise<void> {
  const batch = collaborators.queue.takeNext();
  if (!batch || batch.files.length === 0) return;

  if (batch.destination !== null) {
    const { verifiedDelivery, workflowId } = batch.options;
    const asksForMore = verifiedDelivery === true || (workflowId ?? '') !== '';
    start(
      collaborators,
      batch,
      batch.destination,
      asksForMore ? 'Queued copy requested' : 'Queued copy started',
    );
    return;
  }

  const rules = await collaborators.readRoutingRules().catch(() => null);
  const routed = routeByExtension(batch.files, rules);
  if (routed !== null) {
    start(collaborators, batch, routed, 'Queued copy started');
    return;
  }

  try {
    await collaborators.showQuickRoute(batch.files, batch.source ?? 'context_menu');
  } catch {
    collaborators.stageFiles(batch.files);
    collaborators.showHome();
    await collaborators.showMainWindow().catch(() => {});
  }
}
