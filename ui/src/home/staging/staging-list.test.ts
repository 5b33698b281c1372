import { describe, expect, it, vi } from 'vitest';
import { createStagingList, type StagingDeps } from './staging-list';
import { stagingSummaryText } from './staging-summary-text';
import { dockPathAtPoint, filesOfDrop } from './drop-target';

type Record = { path: string; exists: boolean; isDir: boolean; size: number | null };
const file = (path: string, size = 1536): Record => ({ path, exists: true, isDir: false, size });
const folder = (path: string): Record => ({ path, exists: true, isDir: true, size: null });
const gone = (path: string): Record => ({ path, exists: false, isDir: false, size: null });

function listWith(describe: (paths: string[]) => unknown, dialog: unknown = null) {
  const deps: StagingDeps = {
    describePaths: vi.fn(async (paths: string[]) => describe(paths)),
    openDialog: vi.fn(async () => dialog as string | string[] | null),
  };
  return { list: createStagingList(deps), deps };
}

const known: { [path: string]: Record } = {
  '/home/ana/a.txt': file('/home/ana/a.txt'),
  '/home/ana/b.txt': file('/home/ana/b.txt'),
  '/home/ana/Photos': folder('/home/ana/Photos'),
  '/home/ana/old': gone('/home/ana/old'),
};
const byTable = (paths: string[]) => paths.map((path) => known[path] ?? gone(path));

describe('StagingList.add', () => {
  it('stages a path once, keeps its first spelling and still answers it when added again', async () => {
    const { list, deps } = listWith(byTable);
    expect(await list.add(['/home/ana/a.txt', ' ', '/home/ana//a.txt'])).toEqual([
      '/home/ana/a.txt',
    ]);
    expect(deps.describePaths).toHaveBeenCalledWith(['/home/ana/a.txt']);
    expect(await list.add(['/home/ana/a.txt'])).toEqual(['/home/ana/a.txt']);
    expect(list.getSnapshot().items.map((item) => item.path)).toEqual(['/home/ana/a.txt']);
  });

  it('stages paths that differ in letter case as two items', async () => {
    const { list } = listWith((paths) => paths.map((path) => file(path)));
    await list.add(['/home/ana/A.txt', '/home/ana/a.txt']);
    expect(list.getSnapshot().summary.count).toBe(2);
  });

  it('shows a missing path but leaves it out of what is copied', async () => {
    const { list } = listWith(byTable);
    expect(await list.add(['/home/ana/old', '/home/ana/b.txt'])).toEqual(['/home/ana/b.txt']);
    const { items, summary } = list.getSnapshot();
    expect(items[0]).toMatchObject({ name: 'old', missing: true });
    expect(summary).toMatchObject({ count: 2, missing: 1, valid: ['/home/ana/b.txt'] });
  });

  it('stages without records when the paths cannot be described', async () => {
    const { list } = listWith(() => {
      throw 'no answer';
    });
    expect(await list.add(['/x/a', '/x/b'])).toEqual(['/x/a', '/x/b']);
    expect(list.getSnapshot().summary).toMatchObject({ files: 2, knownBytes: 0, missing: 0 });
  });

  it.each<[string, string[], (paths: string[]) => unknown, boolean]>([
    ['files, a missing one among them', ['/home/ana/a.txt', '/home/ana/old'], byTable, true],
    ['a folder among them', ['/home/ana/a.txt', '/home/ana/Photos'], byTable, false],
    [
      'a file of unknown size',
      ['/home/ana/a.txt'],
      (paths) => paths.map((path) => ({ ...file(path), size: null })),
      false,
    ],
    [
      'files that could not be described',
      ['/home/ana/a.txt'],
      () => {
        throw 'no answer';
      },
      false,
    ],
  ])(
    'tells whether the known size is the whole size: %s',
    async (_name, paths, describe, whole) => {
      const { list } = listWith(describe);
      await list.add(paths);
      expect(list.getSnapshot().summary.sizeComplete).toBe(whole);
    },
  );

  it('never stages a folder twice when two adds overlap', async () => {
    let answer: (value: unknown) => void = () => {};
    const deps: StagingDeps = {
      describePaths: vi
        .fn()
        .mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
        .mockImplementation(async (paths: string[]) => byTable(paths)),
      openDialog: vi.fn(),
    };
    const list = createStagingList(deps);
    const first = list.add(['/home/ana/Photos', '/home/ana/a.txt']);
    await list.add(['/home/ana/Photos/']);
    answer(byTable(['/home/ana/Photos', '/home/ana/a.txt']));
    await first;
    expect(list.getSnapshot().items.map((item) => item.path)).toEqual([
      '/home/ana/Photos/',
      '/home/ana/a.txt',
    ]);
  });

  it('removes every spelling of a folder, and clears', async () => {
    const { list } = listWith(byTable);
    await list.add(['/home/ana/Photos', '/home/ana/a.txt']);
    list.remove('/home/ana/Photos/');
    expect(list.getSnapshot().summary.valid).toEqual(['/home/ana/a.txt']);
    list.clear();
    expect(list.getSnapshot().items).toEqual([]);
  });
});

describe('the file dialogs', () => {
  it.each([
    ['files', 'pickFiles', { title: 'Add files to copy', directory: false, multiple: true }],
    ['folders', 'pickFolders', { title: 'Add folders to copy', directory: true, multiple: true }],
  ] as const)('stage the chosen %s', async (_name, pick, options) => {
    const { list, deps } = listWith(byTable, ['/home/ana/a.txt', '/home/ana/Photos']);
    await list[pick]();
    expect(deps.openDialog).toHaveBeenCalledWith(options);
    expect(list.getSnapshot().summary.count).toBe(2);
  });

  it('stage nothing when closed without a choice', async () => {
    const { list, deps } = listWith(byTable, null);
    await list.pickFiles();
    expect(deps.describePaths).not.toHaveBeenCalled();
  });
});

describe('stagingSummaryText', () => {
  it.each([
    [
      'two files and a folder',
      [file('/a', 1536), file('/b', 1536), folder('/c')],
      '2 files, 1 folder · 3.00 KB + folder',
    ],
    ['one missing folder alone', [{ ...folder('/c'), exists: false }], 'Nothing'],
    ['files without sizes', [file('/a', 0), file('/b', 0)], '2 files'],
    [
      'one file and two folders',
      [file('/a', 10), folder('/b'), folder('/c')],
      '1 file, 2 folders · 10 B + folders',
    ],
    [
      'thousands of files',
      Array.from({ length: 1_200 }, (_, i) => file(`/f${i}`, 0)),
      '1,200 files',
    ],
  ])('%s', async (_name, records, text) => {
    const { list } = listWith(() => records);
    await list.add(records.map((record) => record.path));
    expect(stagingSummaryText(list.getSnapshot().summary)).toBe(text);
  });
});

describe('drops', () => {
  it('finds the dock under the pointer in page units at a window scale of 150 %', () => {
    document.body.innerHTML = '<div data-dock-path="/media/usb"><span id="inner">USB</span></div>';
    const elementFromPoint = vi.fn(() => document.getElementById('inner'));
    expect(dockPathAtPoint({ x: 300, y: 150 }, { devicePixelRatio: 1.5, elementFromPoint })).toBe(
      '/media/usb',
    );
    expect(elementFromPoint).toHaveBeenCalledWith(200, 100);
    expect(dockPathAtPoint(undefined, { devicePixelRatio: 1, elementFromPoint })).toBeNull();
    expect(
      dockPathAtPoint(
        { x: 1, y: 1 },
        { devicePixelRatio: 1, elementFromPoint: () => document.body },
      ),
    ).toBeNull();
  });

  it.each([
    [
      'what was staged before, then the new dropped paths',
      ['/a', '/b', '/c'],
      ['/d', '/b/', '/e'],
      ['/a', '/b', '/c', '/d', '/e'],
      ['/a', '/b', '/c', '/d', '/e'],
    ],
    [
      'not what was removed while the drop was looked at',
      ['/a', '/b'],
      ['/d'],
      ['/b', '/d'],
      ['/b', '/d'],
    ],
    [
      'what another add staged meanwhile, after the dropped paths',
      ['/a'],
      ['/d'],
      ['/a', '/x', '/d'],
      ['/a', '/d', '/x'],
    ],
    ['a dropped path staged before as missing', ['/a'], ['/m'], ['/a'], ['/a', '/m']],
  ])('copies %s', (_name, before, added, now, expected) => {
    expect(filesOfDrop(before, added, now)).toEqual(expected);
  });
});
