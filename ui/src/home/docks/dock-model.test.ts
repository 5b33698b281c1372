import { describe, expect, it } from 'vitest';
import {
  availabilityOf,
  buildDockSet,
  orderedDocks,
  spaceShortfall,
  type DockHistoryEntry,
} from './dock-model';
import { volumeForPath, volumeInSentence, type VolumeInfo } from './volumes';

const GIB = 1024 ** 3;

function volume(root: string, overrides: Partial<VolumeInfo> = {}): VolumeInfo {
  return {
    root,
    label: '',
    kind: 'fixed',
    totalBytes: 100 * GIB,
    freeBytes: 50 * GIB,
    ...overrides,
  };
}

const entry = (destination: string, timestamp: number, totalFiles = 1): DockHistoryEntry => ({
  destination,
  timestamp,
  totalFiles,
});

describe('buildDockSet', () => {
  it('takes a folder once, pinned before recent, and keeps the first spelling of a pin', () => {
    const set = buildDockSet(
      ['/home/ana/Photos/', '/home/ana//Photos', '  ', 42, '/srv/Music'],
      [entry('/home/ana/Photos', 10), entry('/home/ana/Docs', 5)],
      ['/srv/Music', '/tmp/out'],
      [],
    );
    expect(set.pinned.map((dock) => [dock.id, dock.path, dock.name])).toEqual([
      ['pinned:/home/ana/Photos', '/home/ana/Photos', 'Photos'],
      ['pinned:/srv/Music', '/srv/Music', 'Music'],
    ]);
    expect(set.recent.map((dock) => dock.path)).toEqual(['/home/ana/Docs', '/tmp/out']);
  });

  it.each([
    ['differ in letter case', '/media/USB', '/media/usb'],
    ['differ by a space that ends a name', '/srv/Backup', '/srv/Backup '],
  ])('treats folders that %s as two folders, each under its own path', (_name, a, b) => {
    const set = buildDockSet([a, b], [], [], []);
    expect(set.pinned.map((dock) => dock.path)).toEqual([a, b]);
  });

  it('fills the recent docks from the history, newest first, before the route recents', () => {
    const history = [1, 2, 3, 4, 5, 6, 7].map((n) => entry(`/h/${n}`, n));
    expect(buildDockSet([], history, ['/r/1'], []).recent.map((dock) => dock.path)).toEqual([
      '/h/7',
      '/h/6',
      '/h/5',
      '/h/4',
      '/h/3',
      '/h/2',
    ]);
    expect(buildDockSet([], history.slice(0, 5), ['/r/1', '/r/2'], [], 8).recent).toHaveLength(7);
  });

  it('tells when and how much a folder last received, from its latest entry', () => {
    const set = buildDockSet(
      ['/a'],
      [entry('/a', 100, 3), entry('/a/', 300, 12), entry('/a', 300, 99)],
      [],
      [],
    );
    expect(set.pinned[0]).toMatchObject({ lastUsed: 300, lastFileCount: 12 });
    expect(buildDockSet(['/b'], [], [], []).pinned[0]).toMatchObject({
      lastUsed: null,
      lastFileCount: null,
    });
  });

  it('makes a drive dock of every volume, beside a pinned folder of the same path', () => {
    const set = buildDockSet(
      ['/media/usb'],
      [],
      [],
      [
        volume('/', { label: 'System' }),
        volume('/media/usb/', { kind: 'removable', totalBytes: 1000, freeBytes: 149 }),
        volume('/mnt/nas', { kind: 'network', totalBytes: 0, freeBytes: 0 }),
      ],
    );
    expect(set.pinned).toHaveLength(1);
    expect(set.drives.map((dock) => [dock.id, dock.path, dock.name])).toEqual([
      ['drive:/', '/', 'System'],
      ['drive:/media/usb', '/media/usb', 'usb'],
      ['drive:/mnt/nas', '/mnt/nas', 'nas'],
    ]);
    expect(set.drives[1]).toMatchObject({ lowSpace: true, usedFraction: 0.851 });
    expect(set.drives[2]).toMatchObject({ lowSpace: false, usedFraction: null, isNetwork: true });
    expect(orderedDocks(set).map((dock) => dock.kind)).toEqual([
      'pinned',
      'drive',
      'drive',
      'drive',
    ]);
  });

  it.each([
    ['14.9 % free', 149, true],
    ['exactly 15 % free', 150, false],
  ])('marks low space below 15 %%: %s', (_name, free, low) => {
    const set = buildDockSet([], [], [], [volume('/d', { totalBytes: 1000, freeBytes: free })]);
    expect(set.drives[0]?.lowSpace).toBe(low);
  });

  it('marks a folder on a network mount as a network folder', () => {
    const volumes = [volume('/'), volume('/mnt/nas', { kind: 'network' })];
    const set = buildDockSet(['/mnt/nas/Shared', '/home/ana'], [], [], volumes);
    expect(set.pinned.map((dock) => dock.isNetwork)).toEqual([true, false]);
  });
});

describe('volumes', () => {
  const volumes = [
    volume('/'),
    volume('/media/usb'),
    volume('/media/usb/inner'),
    volume('/media/usb'),
  ];

  it.each([
    ['the deepest mount that holds the path', '/media/usb/inner/a', 2],
    ['the first of two equal mounts', '/media/usb/x', 1],
    ['the root for anything else', '/home/ana', 0],
    ['not a sibling sharing the prefix', '/media/usb2', 0],
  ])('%s', (_name, path, index) => {
    expect(volumeForPath(path, volumes)).toBe(volumes[index]);
  });

  it('names a volume in a sentence by its label and mount point', () => {
    expect(volumeInSentence(volume('/media/usb/', { label: 'Stick' }))).toBe('Stick (/media/usb)');
    expect(volumeInSentence(volume('/mnt/data'))).toBe('/mnt/data');
  });
});

describe('availability and room', () => {
  const volumes = [volume('/media/usb', { freeBytes: GIB })];
  const [folder] = buildDockSet(['/media/usb/Photos'], [], [], volumes).pinned;
  const [drive] = buildDockSet([], [], [], volumes).drives;

  it.each([
    ['a folder the check has not answered', new Map(), 0, { state: 'ready' }],
    ['a folder that exists', new Map([['/media/usb/Photos', true]]), 0, { state: 'ready' }],
    ['a folder that is gone', new Map([['/media/usb/Photos', false]]), 0, { state: 'offline' }],
    ['a folder short of room', new Map(), 2 * GIB, { state: 'no_space', shortBytes: GIB }],
    ['a folder with exactly enough room', new Map(), GIB, { state: 'ready' }],
  ])('%s', (_name, existence, size, expected) => {
    expect(availabilityOf(folder!, existence, size)).toEqual(expected);
  });

  it('never counts a drive as gone', () => {
    expect(availabilityOf(drive!, new Map([['/media/usb', false]]), 0)).toEqual({ state: 'ready' });
  });

  it('answers the room a folder lacks, or nothing', () => {
    expect(spaceShortfall('/media/usb/x', volumes, 2 * GIB)).toEqual({
      shortBytes: GIB,
      volume: volumes[0],
    });
    expect(spaceShortfall('/media/usb/x', volumes, GIB)).toBeNull();
    expect(spaceShortfall('/media/usb/x', volumes, 0)).toBeNull();
    expect(spaceShortfall('/elsewhere', volumes, 2 * GIB)).toBeNull();
  });
});
