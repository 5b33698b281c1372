import { describe, expect, it } from 'vitest';
import { readAppSettings } from '../settings/app-settings';
import { DEFAULT_CHOICES, readSeeding, readSessionSettings, seedChoices } from './session-settings';

const settings = (stored: Record<string, unknown>) => readAppSettings(stored)!;

describe('readSessionSettings', () => {
  it.each([
    [
      'an empty record',
      {},
      { keepAwake: false, completionAction: 'nothing', notificationSounds: true },
    ],
    [
      'a full record',
      { keepAwake: true, completionAction: 'sleep', notificationSounds: false },
      { keepAwake: true, completionAction: 'sleep', notificationSounds: false },
    ],
  ])('reads %s', (_name, stored, expected) => {
    expect(readSessionSettings(settings(stored))).toEqual(expected);
  });
});

describe('seedChoices', () => {
  const read = (conflictStrategy: string, autoSanitize = false) =>
    readSeeding(settings({ conflictStrategy, autoSanitize }));

  it('takes the settings at the first read; "prompt" and unknown words ask', () => {
    expect(seedChoices(DEFAULT_CHOICES, read('skip', true), null)).toEqual({
      conflict: 'skip',
      privacyGuard: true,
      symlinkMode: false,
    });
    expect(seedChoices(DEFAULT_CHOICES, read('prompt'), null).conflict).toBe('ask');
    expect(seedChoices(DEFAULT_CHOICES, read('ai'), null).conflict).toBe('ask');
  });

  it("keeps the user's pick across re-reads until the setting behind it changes", () => {
    const first = read('ask', false);
    const picked = { conflict: 'overwrite' as const, privacyGuard: true, symlinkMode: true };
    expect(seedChoices(picked, read('ask', false), first)).toEqual(picked);
    expect(seedChoices(picked, read('skip', false), first)).toEqual({
      ...picked,
      conflict: 'skip',
    });
    expect(seedChoices(picked, read('ask', true), first)).toEqual({
      ...picked,
      privacyGuard: true,
    });
    expect(seedChoices({ ...picked, privacyGuard: false }, read('ask'), first).privacyGuard).toBe(
      false,
    );
  });
});
