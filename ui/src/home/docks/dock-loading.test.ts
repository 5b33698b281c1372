import { describe, expect, it, vi } from 'vitest';
import { buildDockSet, orderedDocks } from './dock-model';
import { checkDockFolders, checkDocksExist, loadDockSet } from './dock-loading';
import { ROUTE_RECENTS_KEY } from './route-recents';

const volumes = [
  { root: '/media/usb', label: 'USB', kind: 'removable', totalBytes: 10, freeBytes: 5 },
];

describe('loadDockSet', () => {
  it('builds the docks from the pins, the history, the route recents and the drives', async () => {
    localStorage.setItem(ROUTE_RECENTS_KEY, JSON.stringify(['/srv/recent']));
    const invoke = vi.fn(async (command: string) => {
      if (command === 'get_settings') return { pinnedDestinations: ['/srv/pin'] };
      if (command === 'get_transfer_history')
        return [{ destination: '/srv/h', timestamp: 1, totalFiles: 1 }];
      if (command === 'list_volumes') return volumes;
      throw 'unknown';
    });
    const loaded = await loadDockSet(invoke);
    expect(orderedDocks(loaded.set).map((dock) => dock.id)).toEqual([
      'pinned:/srv/pin',
      'recent:/srv/h',
      'recent:/srv/recent',
      'drive:/media/usb',
    ]);
    expect(loaded.pins).toEqual(['/srv/pin']);
    const picker = await loadDockSet(invoke, { withDrives: false, maxRecent: 1 });
    expect(orderedDocks(picker.set).map((dock) => dock.path)).toEqual(['/srv/pin', '/srv/h']);
  });

  it('falls back to nothing for every refused or empty answer', async () => {
    const loaded = await loadDockSet(async (command) =>
      command === 'list_volumes' ? null : Promise.reject('x'),
    );
    expect(orderedDocks(loaded.set)).toEqual([]);
    expect(loaded.history).toEqual([]);
  });
});

describe('folder checks', () => {
  const docks = orderedDocks(buildDockSet(['/a', '/b', '/c', '/d', '/e'], [], [], volumes));
  const records = [
    { path: '/a', exists: true, isDir: true, size: null, state: 'ok' },
    { path: '/b', exists: true, isDir: false, size: 3, state: 'ok' },
    { path: '/c', exists: false, isDir: false, size: null, state: 'missing' },
    { path: '/d', exists: false, isDir: false, size: null, state: 'timedOut' },
    { path: '/e', exists: false, isDir: false, size: null },
  ];

  it('tells which folders are gone, asking once and never about drives', async () => {
    const invoke = vi.fn(async () => records);
    const existence = await checkDocksExist(invoke, docks);
    expect(invoke).toHaveBeenCalledWith('describe_paths', {
      paths: ['/a', '/b', '/c', '/d', '/e'],
    });
    expect(Object.fromEntries(existence)).toEqual({
      '/a': true,
      '/b': true,
      '/c': false,
      '/d': false,
      '/e': false,
    });
    expect(await checkDocksExist(invoke, docks.slice(-1))).toEqual(new Map());
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("names each folder's status for the floating F", async () => {
    const statuses = await checkDockFolders(async () => records, docks);
    expect(Object.fromEntries(statuses)).toEqual({
      '/a': 'available',
      '/b': 'inaccessible',
      '/c': 'missing',
      '/d': 'inaccessible',
      '/e': 'missing',
      '/media/usb': 'available',
    });
  });

  it('leaves the folders unknown when the check takes too long', async () => {
    const timer = { setTimeout: (run: () => void) => (run(), 1), clearTimeout: () => {} };
    const statuses = await checkDockFolders(() => new Promise(() => {}), docks, 10, timer);
    expect(statuses.get('/a')).toBe('unknown');
    expect(statuses.get('/media/usb')).toBe('available');
  });
});
