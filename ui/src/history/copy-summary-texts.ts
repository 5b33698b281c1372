// Sentences that sum up a copy's skipped files, for the live activity and the receipts.

import { formatCount } from '../transfer/format-count';
import type { SkipReasons } from './transfer-receipt';

const grouping = new Intl.NumberFormat('en-US');

export function skipReasonLines(reasons: SkipReasons): string[] {
  const lines: string[] = [];
  if (reasons.macSystemFiles === null) {
    lines.push('Mac system files skipped · count unavailable');
  } else if (reasons.macSystemFiles > 0) {
    lines.push(`Skipped ${formatCount(reasons.macSystemFiles, 'Mac system file')}`);
  }
  if (reasons.userConflict > 0) {
    lines.push(`${grouping.format(reasons.userConflict)} skipped by your conflict choice`);
  }
  if (reasons.other > 0) lines.push(`${grouping.format(reasons.other)} skipped for other reasons`);
  return lines;
}
