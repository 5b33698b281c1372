// The settings the main window reads at start and whenever its Settings dialog opens or closes:
// what steers every copy, and the per-copy choices they seed on Home.

import { readConflictPolicy, type ConflictPolicy } from '../transfer/conflict-policy';

export interface SessionSettings {
  keepAwake: boolean;
  completionAction: string;
  notificationSounds: boolean;
}

export const DEFAULT_SESSION_SETTINGS: SessionSettings = {
  keepAwake: false,
  completionAction: 'nothing',
  notificationSounds: true,
};

/** Home's choices for the next copy. */
export interface CopyChoices {
  conflict: ConflictPolicy;
  privacyGuard: boolean;
  symlinkMode: boolean;
}

export const DEFAULT_CHOICES: CopyChoices = {
  conflict: 'ask',
  privacyGuard: false,
  symlinkMode: false,
};

/** What a settings read derived for the choices; remembered to tell a changed setting. */
export interface Seeding {
  conflict: ConflictPolicy;
  privacyGuard: boolean | undefined;
}

export function readSessionSettings(stored: Record<string, unknown>): SessionSettings {
  return {
    keepAwake: stored.keepAwake === true,
    completionAction:
      typeof stored.completionAction === 'string' ? stored.completionAction : 'nothing',
    notificationSounds: stored.notificationSounds !== false,
  };
}

export function readSeeding(stored: Record<string, unknown>): Seeding {
  return {
    conflict: readConflictPolicy(stored.conflictStrategy),
    privacyGuard: typeof stored.autoSanitize === 'boolean' ? stored.autoSanitize : undefined,
  };
}

/**
 * The choices after a read: a setting seeds its choice when it is read the first time or has
 * changed since the last read, so a choice the user made for the next copy survives re-reads.
 */
export function seedChoices(
  choices: CopyChoices,
  seeding: Seeding,
  last: Seeding | null,
): CopyChoices {
  const next = { ...choices };
  if (!last || seeding.conflict !== last.conflict) next.conflict = seeding.conflict;
  if (seeding.privacyGuard !== undefined && (!last || seeding.privacyGuard !== last.privacyGuard)) {
    next.privacyGuard = seeding.privacyGuard;
  }
  return next;
}
