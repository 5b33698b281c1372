import { describe, expect, it } from 'vitest';
import { CONFLICT_POLICIES, decideConflict, readConflictPolicy } from './conflict-policy';
import { conflictOn } from './transfer-fixtures';

describe('readConflictPolicy', () => {
  it.each<[unknown, string]>([
    ['ask', 'ask'],
    ['keep_both', 'keep_both'],
    ['skip', 'skip'],
    ['overwrite', 'overwrite'],
    ['overwrite_if_newer', 'overwrite_if_newer'],
    ['prompt', 'ask'],
    ['ai', 'ask'],
    ['Overwrite', 'ask'],
    ['', 'ask'],
    [undefined, 'ask'],
    [3, 'ask'],
  ])('reads %j as %s', (word, policy) => {
    expect(readConflictPolicy(word)).toBe(policy);
  });

  it('lists the choices in their order', () => {
    expect(CONFLICT_POLICIES.map(({ label }) => label)).toEqual([
      'Ask me',
      'Keep both',
      'Skip',
      'Replace',
      'Replace if newer',
    ]);
  });
});

describe('decideConflict', () => {
  const existing = 1_700_000_000;
  const times = (srcModifiedEpoch: number, dstModifiedEpoch: number) =>
    conflictOn(0, { srcModifiedEpoch, dstModifiedEpoch });

  it.each([
    ['ask', 'a newer file', times(existing + 9, existing), 'ask'],
    ['keep_both', 'an older file', times(existing, existing + 9), 'keep_both'],
    ['skip', 'a newer file', times(existing + 9, existing), 'skip'],
    ['overwrite', 'an older file', times(existing, existing + 9), 'overwrite'],
    ['overwrite_if_newer', 'a file newer by 2.5 s', times(existing + 2.5, existing), 'overwrite'],
    ['overwrite_if_newer', 'a file newer by exactly 2 s', times(existing + 2, existing), 'skip'],
    ['overwrite_if_newer', 'a file newer by 1.9 s', times(existing + 1.9, existing), 'skip'],
    ['overwrite_if_newer', 'an older file', times(existing - 60, existing), 'skip'],
    ['overwrite_if_newer', 'a file of unreadable time', times(0, existing), 'skip'],
    ['overwrite_if_newer', 'an existing file of time 0', times(existing, 0), 'ask'],
    ['overwrite_if_newer', 'an existing file before 1970', times(existing, -5), 'ask'],
    ['overwrite_if_newer', 'an existing file without a time', times(existing, NaN), 'ask'],
  ] as const)('%s answers %s with %s', (policy, _name, conflict, action) => {
    expect(decideConflict(policy, conflict)).toBe(action);
  });
});
