// Answers the engine's name conflicts for the main window: by the policy in force, by an earlier
// answer "for all" of the same copy, or by showing the conflict to the user.
//
// A conflict is named by its key "{transferId}:{conflictToken}". The answered key stops a second
// answer to one conflict while the first is on its way, whatever renders in between; the
// automatic key stops an automatic answer from being tried twice. An answer the engine refuses
// is taken back, so the conflict can be answered again; after a refused automatic answer the
// user is asked instead.

import { decideConflict, type ConflictPolicy } from './conflict-policy';
import type { ConflictAction, TransferConflict } from './transfer-events';

export type ResolveConflict = (
  transferId: string,
  conflictToken: string,
  action: ConflictAction,
) => Promise<unknown>;

export interface ConflictInputs {
  /** The session's conflict: the one the engine waits on. */
  conflict: TransferConflict | null;
  policy: ConflictPolicy;
  resolve: ResolveConflict;
  /** The main window's copy counter: "for all" and the counts last one copy. */
  copyKey: number;
}

export interface ConflictOutputs {
  /** Conflicts of this copy answered "skip". */
  skipped: number;
  /** The conflict waits for the user (the warning sound plays once per conflict then). */
  waiting: boolean;
  /** An answer is on its way or about to be sent. */
  pending: boolean;
  /** The conflict to show to the user, or null. */
  shown: TransferConflict | null;
}

export interface ConflictController {
  /** Takes the latest inputs and sends the automatic answer they call for. */
  sync(inputs: ConflictInputs): void;
  /** What to show for these inputs; sends nothing. */
  outputs(inputs: ConflictInputs): ConflictOutputs;
  /** The user's answer from a conflict card, for this conflict or for the rest of the copy. */
  answer(action: ConflictAction, forAll: boolean): void;
  /** Called when the count or the keys changed. */
  subscribe(listener: () => void): () => void;
  getVersion(): number;
}

export function conflictKey(conflict: TransferConflict): string {
  return `${conflict.transferId}:${conflict.conflictToken}`;
}

interface Memory {
  skipped: number;
  pendingKey: string | null;
  answeredKey: string | null;
  automaticKey: string | null;
  forAll: { copyKey: number; action: ConflictAction } | null;
}

const FRESH: Memory = Object.freeze({
  skipped: 0,
  pendingKey: null,
  answeredKey: null,
  automaticKey: null,
  forAll: null,
});

export function createConflictController(): ConflictController {
  let memory: Memory = FRESH;
  let copyKey: number | undefined;
  let latest: ConflictInputs | null = null;
  let version = 0;
  const listeners = new Set<() => void>();

  function change(next: Partial<Memory>): void {
    memory = { ...memory, ...next };
    version += 1;
    for (const listener of [...listeners]) listener();
  }

  /** The memory as it stands for a copy: a copy not seen yet starts fresh. */
  const memoryFor = (inputs: ConflictInputs) => (inputs.copyKey === copyKey ? memory : FRESH);

  function effective(inputs: ConflictInputs, state: Memory): ConflictAction | 'ask' {
    if (!inputs.conflict) return 'ask';
    if (state.forAll && state.forAll.copyKey === inputs.copyKey) return state.forAll.action;
    return decideConflict(inputs.policy, inputs.conflict);
  }

  function send(inputs: ConflictInputs, action: ConflictAction): void {
    const { conflict } = inputs;
    if (!conflict) return;
    const key = conflictKey(conflict);
    if (key === memory.answeredKey) return;
    change({
      answeredKey: key,
      pendingKey: key,
      skipped: memory.skipped + (action === 'skip' ? 1 : 0),
    });
    const sentFor = inputs.copyKey;
    // A refusal that comes after the next copy began leaves that copy's count and keys alone.
    const takeBack = () => {
      if (copyKey !== sentFor) return;
      change({
        skipped: action === 'skip' ? Math.max(0, memory.skipped - 1) : memory.skipped,
        answeredKey: memory.answeredKey === key ? null : memory.answeredKey,
        pendingKey: memory.pendingKey === key ? null : memory.pendingKey,
      });
    };
    try {
      Promise.resolve(inputs.resolve(conflict.transferId, conflict.conflictToken, action)).catch(
        takeBack,
      );
    } catch {
      takeBack();
    }
  }

  return {
    sync(inputs) {
      latest = inputs;
      if (inputs.copyKey !== copyKey) {
        copyKey = inputs.copyKey;
        if (memory !== FRESH) change(FRESH);
      }
      const { conflict } = inputs;
      if (!conflict) return;
      const key = conflictKey(conflict);
      const action = effective(inputs, memory);
      if (key !== memory.answeredKey && key !== memory.automaticKey && action !== 'ask') {
        change({ automaticKey: key });
        send(inputs, action);
      }
    },

    outputs(inputs) {
      const state = memoryFor(inputs);
      const { conflict } = inputs;
      if (!conflict) return { skipped: state.skipped, waiting: false, pending: false, shown: null };
      const key = conflictKey(conflict);
      const action = effective(inputs, state);
      const answered = key === state.answeredKey;
      const automatic = key === state.automaticKey;
      return {
        skipped: state.skipped,
        waiting: action === 'ask' && !answered,
        pending: key === state.pendingKey || (action !== 'ask' && !answered && !automatic),
        // A conflict the policy answers is never shown, unless its automatic answer was refused.
        shown: action !== 'ask' && (answered || !automatic) ? null : conflict,
      };
    },

    answer(action, forAll) {
      const inputs = latest;
      if (!inputs?.conflict || conflictKey(inputs.conflict) === memory.answeredKey) return;
      if (forAll) change({ forAll: { copyKey: inputs.copyKey, action } });
      send(inputs, action);
    },

    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    getVersion: () => version,
  };
}
