// The toasts that close a copy: complete, nothing copied, cancelled.

import { madeAtFirstUse } from '../shell/made-at-first-use';
import type { ToastInput } from '../shell/toast-store';
import type { TransferCancelled } from '../transfer/transfer-events';

const userNumber = madeAtFirstUse(() => new Intl.NumberFormat());
const fileCount = (count: number) => `${userNumber().format(count)} file${count === 1 ? '' : 's'}`;

export function completionToast(totalFiles: number, skipped: number): ToastInput {
  const copied = Math.max(0, totalFiles - skipped);
  if (copied === 0)
    return { title: 'No files copied', description: `${fileCount(skipped)} skipped.` };
  return {
    title: 'Copy complete',
    description:
      skipped > 0
        ? `${fileCount(copied)} copied, ${skipped} skipped.`
        : `${fileCount(copied)} copied.`,
  };
}

export function cancellationToast(details: TransferCancelled | null): ToastInput {
  if (!details) return { title: 'Copy cancelled', description: 'Copy was cancelled.' };
  const files = `${details.totalFiles} file${details.totalFiles === 1 ? '' : 's'}`;
  const stopped = `Stopped after ${details.filesCompleted} of ${files}.`;
  return {
    title: 'Copy cancelled',
    description: details.partialFileCleaned
      ? `${stopped} Removed the unfinished "${details.partialFileCleaned}".`
      : stopped,
  };
}
