// One finished copy as history.jsonl keeps it. The main window writes the entry with its receipt
// when a copy ends; the keys are written in this order.

import type { TransferReceipt } from './transfer-receipt';

export type HistoryOutcome = 'copied' | 'error' | 'cancelled';

export interface HistoryEntry {
  /** The record time in milliseconds since 1970. */
  id: number;
  /** The record time in whole seconds. */
  timestamp: number;
  sources: string[];
  destination: string;
  totalFiles: number;
  filesCopied: number;
  filesSkipped: number;
  filesErrored: number;
  totalBytes: number;
  elapsedSecs: number;
  avgSpeedMbps: number;
  privacyGuardEnabled: boolean;
  /** Entries written before outcomes were recorded have none: they count as "copied". */
  outcome?: HistoryOutcome;
  errorMessage: string | null;
  receipt?: TransferReceipt;
}

export interface HistoryFacts {
  outcome: HistoryOutcome;
  sources: readonly string[];
  destination: string;
  totalFiles: number;
  filesCompleted: number;
  skipped: number;
  totalBytes: number;
  elapsedSecs: number;
  avgSpeedMbps: number;
  privacyGuard: boolean;
  errorMessage: string | null;
  nowMs: number;
}

const wholeOrZero = (value: number) =>
  Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
const finiteOrZero = (value: number) => (Number.isFinite(value) ? value : 0);

/** The entry without its receipt. */
export function buildHistoryEntry(facts: HistoryFacts): Omit<HistoryEntry, 'receipt'> {
  const skipped = wholeOrZero(facts.skipped);
  const totalFiles = wholeOrZero(facts.totalFiles);
  const base = facts.outcome === 'copied' ? totalFiles : wholeOrZero(facts.filesCompleted);
  return {
    id: facts.nowMs,
    timestamp: Math.floor(facts.nowMs / 1000),
    sources: [...facts.sources],
    destination: facts.destination,
    totalFiles,
    filesCopied: Math.max(0, base - skipped),
    filesSkipped: skipped,
    filesErrored: facts.outcome === 'error' ? 1 : 0,
    totalBytes: wholeOrZero(facts.totalBytes),
    elapsedSecs: finiteOrZero(facts.elapsedSecs),
    avgSpeedMbps: finiteOrZero(facts.avgSpeedMbps),
    privacyGuardEnabled: facts.privacyGuard,
    outcome: facts.outcome,
    errorMessage: facts.outcome === 'error' ? facts.errorMessage : null,
  };
}
