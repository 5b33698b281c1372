// The state of "Check copied files": the files the last copy wrote, as the native scan session
// keeps them, the VirusTotal look-ups of their fingerprints and the installed antivirus's check.
// The session is held open while the dialog is; answers of an opening already closed are dropped.
import type { CommandName } from '../host/bridge-names';
import { refusalMessage } from './receipts-store';

export interface VtScanEntry {
  fileId: string;
  transferId: string;
  name: string;
  size: number;
}

export type AntivirusStatus = 'clear' | 'threatFound' | 'partial' | 'nothingChecked' | 'unanswered';

export interface AntivirusCheckResult {
  status: AntivirusStatus;
  provider?: string | null;
  reason: string;
}

export interface CopiedFilesState {
  entries: VtScanEntry[];
  loading: boolean;
  error: string | null;
  opening: string | null;
  opened: ReadonlySet<string>;
  checking: boolean;
  result: AntivirusCheckResult | null;
  checkError: string | null;
}

const STATUSES: readonly string[] = [
  'clear',
  'threatFound',
  'partial',
  'nothingChecked',
  'unanswered',
];

export function isAntivirusCheckResult(answer: unknown): answer is AntivirusCheckResult {
  const value = answer as { status?: unknown; reason?: unknown } | null;
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof value.reason === 'string' &&
    typeof value.status === 'string' &&
    STATUSES.includes(value.status)
  );
}

export const NO_RESULT = 'The antivirus check gave no result.';

function readEntries(answer: unknown): VtScanEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (entry): entry is VtScanEntry =>
      typeof entry?.fileId === 'string' &&
      typeof entry?.transferId === 'string' &&
      typeof entry?.name === 'string',
  );
}

const CLOSED: CopiedFilesState = {
  entries: [],
  loading: false,
  error: null,
  opening: null,
  opened: new Set(),
  checking: false,
  result: null,
  checkError: null,
};

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export function createCopiedFilesCheck(invoke: Invoke) {
  let state = CLOSED;
  let opening = 0;
  let isOpen = false;
  const listeners = new Set<() => void>();

  function change(next: Partial<CopiedFilesState>): void {
    state = { ...state, ...next };
    for (const listener of [...listeners]) listener();
  }

  /** Runs the change only while the same opening lasts. */
  const within = (ticket: number, run: () => void) => {
    if (isOpen && ticket === opening) run();
  };

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    open() {
      const ticket = ++opening;
      isOpen = true;
      state = { ...CLOSED, opened: new Set(), loading: true };
      change({});
      invoke('get_vt_scan_entries').then(
        (answer) => within(ticket, () => change({ entries: readEntries(answer), loading: false })),
        (refusal) =>
          within(ticket, () => change({ error: refusalMessage(refusal), loading: false })),
      );
      invoke('hold_vt_authorization', { held: true }).catch(() => {});
    },
    close() {
      if (!isOpen) return;
      isOpen = false;
      opening += 1;
      invoke('hold_vt_authorization', { held: false }).catch(() => {});
    },
    lookUp(entry: VtScanEntry) {
      if (state.opening !== null) return;
      const ticket = opening;
      change({ opening: entry.fileId, error: null });
      invoke('open_vt_website', { fileId: entry.fileId, transferId: entry.transferId }).then(
        () =>
          within(ticket, () =>
            change({ opening: null, opened: new Set([...state.opened, entry.fileId]) }),
          ),
        (refusal) =>
          within(ticket, () => change({ opening: null, error: refusalMessage(refusal) })),
      );
    },
    checkWithAntivirus() {
      const first = state.entries[0];
      if (!first || state.checking) return;
      const ticket = opening;
      change({ checking: true, result: null, checkError: null });
      invoke('check_transfer_with_antivirus', { transferId: first.transferId }).then(
        (answer) =>
          within(ticket, () =>
            isAntivirusCheckResult(answer)
              ? change({ checking: false, result: answer })
              : change({ checking: false, checkError: NO_RESULT }),
          ),
        (refusal) =>
          within(ticket, () => change({ checking: false, checkError: refusalMessage(refusal) })),
      );
    },
  };
}

export type CopiedFilesCheck = ReturnType<typeof createCopiedFilesCheck>;
