// The heading of the "Files to copy" panel: what is staged and how big it is.

import { formatCount } from '../../transfer/format-count';
import { formatBytes } from '../../transfer/format-sizes';
import type { StagingSummary } from './staging-list';

export function stagingSummaryText(summary: StagingSummary): string {
  const parts: string[] = [];
  if (summary.files > 0) parts.push(formatCount(summary.files, 'file'));
  if (summary.folders > 0) parts.push(formatCount(summary.folders, 'folder'));
  const text = parts.length > 0 ? parts.join(', ') : 'Nothing';
  if (summary.knownBytes === 0) return text;
  const folders = summary.folders > 0 ? ` + folder${summary.folders === 1 ? '' : 's'}` : '';
  return `${text} · ${formatBytes(summary.knownBytes)}${folders}`;
}
