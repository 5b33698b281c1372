// The settings the main window reads at start and whenever its Settings dialog opens or closes:
// what steers every copy, and the per-copy choices they seed on Home.

import type { AppSettings } from '../settings/app-settings';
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
  privacyGuard: boolean;
}

export function readSessionSettings(stored: AppSettings): SessionSettings {
  const { keepAwake, completionAction, notificationSounds } = stored;
  return { keepAwake, completionAction, notificationSounds };
}

export function readSeeding(stored: AppSettings): Seeding {
  return {
    conflict: readConflictPolicy(stored.conflictStrategy),
    privacyGuard: stored.autoSanitize,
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
  if (!last || seeding.privacyGuard !== last.privacyGuard) {
    next.privacyGuard = seeding.privacyGuard;
  }
  return next;
}
