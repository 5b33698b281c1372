// The antivirus check of the F's selection: the last check made, the model the security check
// panel draws and the companion's safety state. A check belongs to the file list it was made for.
import type { CommandName } from '../../host/bridge-names';
import {
  isAntivirusCheckResult,
  NO_RESULT,
  type AntivirusCheckResult,
} from '../../history/copied-files-check';

/** What the antivirus status command answers. */
export interface ProtectionStatus {
  state: string;
  label: string;
  detail?: string | null;
  products?: unknown;
}

export interface SelectionCheck {
  /** The JSON text of the file list that was checked. */
  key: string;
  checking: boolean;
  scan: AntivirusCheckResult | null;
  error: string | null;
  /** ISO 8601 time of the answer. */
  checkedAt: string | null;
}

export type LocalStatus =
  'not_run' | 'checking' | 'clear' | 'warning' | 'blocked' | 'unavailable' | 'error';

export interface SelectionShield {
  level: 'not_checked' | 'checking' | 'result';
  label: string;
  localCheckAvailable: boolean;
  localCheckNote: string | null;
  local: {
    status: LocalStatus;
    provider: string | null;
    reason: string;
    checkedAt: string | null;
  };
  reputation: 'not_requested';
  upload: 'not_requested';
}

export interface SafetyState {
  state: 'ready' | 'av_clear' | 'threat' | 'warning';
  label: string;
}

export type SecurityTone = 'danger' | 'warn' | 'clear' | 'neutral';

export const selectionKey = (files: readonly string[]): string => JSON.stringify(files);

const READY: SafetyState = { state: 'ready', label: 'Ready · AV not run' };

const ANSWERS: Record<
  AntivirusCheckResult['status'],
  { status: LocalStatus; label: string; safety: SafetyState }
> = {
  clear: {
    status: 'clear',
    label: 'No threat reported',
    safety: { state: 'av_clear', label: 'Antivirus reported no threat' },
  },
  threatFound: {
    status: 'blocked',
    label: 'Threat reported',
    safety: { state: 'threat', label: 'Antivirus reported a threat' },
  },
  partial: {
    status: 'warning',
    label: 'Partly checked',
    safety: { state: 'warning', label: 'Antivirus checked only some files' },
  },
  nothingChecked: { status: 'unavailable', label: 'Nothing checked', safety: READY },
  unanswered: { status: 'unavailable', label: "Antivirus didn't answer", safety: READY },
};

function checkNote(
  protection: ProtectionStatus | null,
  files: readonly string[],
  unanswered: boolean,
): string | null {
  if (unanswered) return "Your antivirus doesn't answer on-demand checks from Fenk on this PC.";
  if (protection === null) return 'Looking up your antivirus…';
  if (protection.state !== 'protected') {
    return 'No antivirus is protecting this PC in real time, so Fenk has nothing to ask.';
  }
  if (files.length === 0) return 'Select files, then check them with your antivirus here.';
  return null;
}

export interface ShieldInputs {
  protection: ProtectionStatus | null;
  files: readonly string[];
  unanswered: boolean;
  /** The last check, of whichever selection. */
  check: SelectionCheck | null;
}

export function buildSelectionShield({ protection, files, unanswered, check }: ShieldInputs): {
  shield: SelectionShield;
  safety: SafetyState;
} {
  const note = checkNote(protection, files, unanswered);
  const base = {
    localCheckAvailable: note === null,
    localCheckNote: note,
    reputation: 'not_requested' as const,
    upload: 'not_requested' as const,
  };
  const own = check !== null && check.key === selectionKey(files) ? check : null;
  const local = (status: LocalStatus, reason: string) => ({
    status,
    provider: null,
    reason,
    checkedAt: null,
  });
  if (own === null) {
    return {
      shield: {
        ...base,
        level: 'not_checked',
        label: 'Not checked',
        local: local('not_run', 'No local antivirus check has run for this selection.'),
      },
      safety: READY,
    };
  }
  if (own.checking) {
    return {
      shield: {
        ...base,
        level: 'checking',
        label: 'Checking…',
        local: local('checking', 'Your antivirus is checking the selected files…'),
      },
      safety: READY,
    };
  }
  if (own.error !== null || own.scan === null) {
    return {
      shield: {
        ...base,
        level: 'result',
        label: 'Check failed',
        local: local('error', own.error ?? "The check didn't finish."),
      },
      safety: READY,
    };
  }
  const answer = ANSWERS[own.scan.status];
  return {
    shield: {
      ...base,
      level: 'result',
      label: answer.label,
      local: {
        status: answer.status,
        provider: typeof own.scan.provider === 'string' ? own.scan.provider : null,
        reason: own.scan.reason,
        checkedAt: own.checkedAt,
      },
    },
    safety: answer.safety,
  };
}

export function securityTone(shield: SelectionShield, safety: SafetyState): SecurityTone {
  const { status } = shield.local;
  if (status === 'blocked') return 'danger';
  if (status === 'warning' || status === 'error') return 'warn';
  if (shield.level === 'result' && status === 'clear' && safety.state === 'av_clear') {
    return 'clear';
  }
  return 'neutral';
}

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface SelectionCheckStore {
  /** The check stored now (the F view keeps it for its life). */
  read(): SelectionCheck | null;
  write(check: SelectionCheck): void;
  /** An answer said the antivirus does not answer on-demand checks. */
  onUnanswered(): void;
  now?: () => Date;
}

function failureText(refusal: unknown): string {
  if (typeof refusal === 'string') return refusal;
  const message = (refusal as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : 'The antivirus check failed.';
}

/** Checks the files with the installed antivirus. Nothing happens without files or while a check
 * runs; an answer counts only while the stored check is still of these files. */
export async function checkSelection(
  invoke: Invoke,
  files: readonly string[],
  store: SelectionCheckStore,
): Promise<void> {
  const key = selectionKey(files);
  if (files.length === 0 || store.read()?.checking === true) return;
  store.write({ key, checking: true, scan: null, error: null, checkedAt: null });
  let outcome: SelectionCheck;
  let unanswered = false;
  try {
    const answer = await invoke('check_selection_with_antivirus', { paths: [...files] });
    if (!isAntivirusCheckResult(answer)) throw new Error(NO_RESULT);
    unanswered = answer.status === 'unanswered';
    const checkedAt = (store.now?.() ?? new Date()).toISOString();
    outcome = { key, checking: false, scan: answer, error: null, checkedAt };
  } catch (refusal) {
    outcome = { key, checking: false, scan: null, error: failureText(refusal), checkedAt: null };
  }
  if (store.read()?.key !== key) return;
  if (unanswered) store.onUnanswered();
  store.write(outcome);
}
