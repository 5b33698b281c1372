// What to do when a file of the copy would replace an existing one. The engine knows only the
// three answers; "ask" and "overwrite_if_newer" exist only in the pages.

import type { ConflictAction, TransferConflict } from './transfer-events';

export type ConflictPolicy = 'ask' | 'keep_both' | 'skip' | 'overwrite' | 'overwrite_if_newer';

/** The policies in the order of every list of choices, with their labels and hints. */
export const CONFLICT_POLICIES: readonly { policy: ConflictPolicy; label: string; hint: string }[] =
  [
    { policy: 'ask', label: 'Ask me', hint: 'Pause and show both files side by side.' },
    { policy: 'keep_both', label: 'Keep both', hint: 'Save the new one as “name (1)”.' },
    { policy: 'skip', label: 'Skip', hint: 'Leave the existing file untouched.' },
    { policy: 'overwrite', label: 'Replace', hint: 'Overwrite the existing file.' },
    {
      policy: 'overwrite_if_newer',
      label: 'Replace if newer',
      hint: 'Overwrite only when the incoming file is newer.',
    },
  ];

const POLICY_WORDS = new Set<string>(CONFLICT_POLICIES.map(({ policy }) => policy));

/** Reads a stored `conflictStrategy`: the native default "prompt", "ai" and unknown words ask. */
export function readConflictPolicy(word: unknown): ConflictPolicy {
  return typeof word === 'string' && POLICY_WORDS.has(word) ? (word as ConflictPolicy) : 'ask';
}

/**
 * Seconds the incoming file must be newer by to replace the existing one. File systems keep
 * times at different precision (FAT to 2 seconds), so a copy of the same file may look newer
 * by up to that much.
 */
export const NEWER_BY_MORE_THAN_SECS = 2;

/** The answer a policy gives to one conflict, or "ask" when the user must decide. */
export function decideConflict(
  policy: ConflictPolicy,
  conflict: TransferConflict,
): ConflictAction | 'ask' {
  if (policy !== 'overwrite_if_newer') return policy;
  // Without the existing file's time there is nothing to compare: the user decides.
  if (!(conflict.dstModifiedEpoch > 0)) return 'ask';
  return conflict.srcModifiedEpoch - conflict.dstModifiedEpoch > NEWER_BY_MORE_THAN_SECS
    ? 'overwrite'
    : 'skip';
}
