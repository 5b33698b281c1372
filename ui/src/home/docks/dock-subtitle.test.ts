import { describe, expect, it } from 'vitest';
import { buildDockSet } from './dock-model';
import { dockSubtitle, lastUsedDay } from './dock-subtitle';

const now = new Date(2024, 4, 15, 10, 0).getTime();
const secs = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h).getTime() / 1000;

describe('lastUsedDay', () => {
  it.each([
    ['earlier today', secs(2024, 5, 15, 1), 'today'],
    ['any hour of the day before', secs(2024, 5, 14, 23), 'yesterday'],
    ['early on the day before', secs(2024, 5, 14, 0), 'yesterday'],
    [
      'two days ago',
      secs(2024, 5, 13),
      new Date(2024, 4, 13).toLocaleDateString(undefined, { weekday: 'long' }),
    ],
    [
      'eight days ago',
      secs(2024, 5, 7),
      new Date(2024, 4, 7).toLocaleDateString(undefined, { day: 'numeric', month: 'short' }),
    ],
    ['a time ahead of now', secs(2024, 5, 16), 'today'],
    ['an unreadable time', NaN, 'Invalid Date'],
  ])('%s', (_name, used, expected) => {
    expect(lastUsedDay(used, now)).toBe(expected);
  });
});

describe('dockSubtitle', () => {
  const volumes = [
    { root: '/mnt/nas', label: '', kind: 'network', totalBytes: 10, freeBytes: 3 * 1024 ** 3 },
  ];

  it.each([
    ['a drive: its free space', () => buildDockSet([], [], [], volumes).drives[0]!, '3.00 GB free'],
    [
      'a network folder never used',
      () => buildDockSet(['/mnt/nas/x'], [], [], volumes).pinned[0]!,
      'Network share',
    ],
    ['a folder never used', () => buildDockSet(['/srv/x'], [], [], []).pinned[0]!, 'Not used yet'],
    [
      'a folder used today with one file',
      () =>
        buildDockSet(
          ['/srv/x'],
          [{ destination: '/srv/x', timestamp: secs(2024, 5, 15, 9), totalFiles: 1 }],
          [],
          [],
        ).pinned[0]!,
      'Last used today · last transfer: 1 file',
    ],
  ])('%s', (_name, dock, expected) => {
    expect(dockSubtitle(dock(), now)).toBe(expected);
  });
});
