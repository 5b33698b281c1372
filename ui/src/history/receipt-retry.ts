// Whether a receipt's failed files can be retried. This mirrors the rule by which the native retry
// planner matches each failed path to the one source it came from, so the pages never offer a
// retry the planner would refuse.

import type { ReceiptFailedFile } from './transfer-receipt';

/** ASCII letters folded to lower case, as the native planner compares names. */
const foldAscii = (text: string) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());

function lastSegment(path: string): string | null {
  const segments = path.split(/[\\/]/).filter((segment) => segment !== '');
  return segments[segments.length - 1] ?? null;
}

function safeSegments(relativePath: string): string[] | null {
  const segments = relativePath.split('/');
  const unsafe = segments.some(
    (segment) =>
      segment === '' ||
      segment === '.' ||
      segment === '..' ||
      segment.includes('\\') ||
      segment.includes(':'),
  );
  return unsafe ? null : segments;
}

export function checkReceiptRetry(receipt: {
  failed: readonly ReceiptFailedFile[];
  sources: readonly string[];
}): boolean {
  if (receipt.failed.length === 0) return false;
  const sourceNames = receipt.sources.map((source) => {
    const name = lastSegment(source);
    return name === null ? null : foldAscii(name);
  });
  return receipt.failed.every((row) => {
    const segments = safeSegments(row.relativeOutputPath);
    if (!segments) return false;
    const first = foldAscii(segments[0]!);
    return sourceNames.filter((name) => name === first).length === 1;
  });
}
