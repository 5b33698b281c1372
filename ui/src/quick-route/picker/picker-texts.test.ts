import { describe, expect, it } from 'vitest';
import type { Dock } from '../../home/docks/dock-model';
import { dockNumberOf } from './picker-keys';
import {
  dockAccessibleName,
  dockSubtitle,
  emptyText,
  namesLine,
  pathName,
  pickerDockState,
  routeTitle,
} from './picker-texts';

const dock = (path: string): Dock => ({
  id: `pinned:${path}`,
  kind: 'pinned',
  path,
  name: pathName(path),
  lastUsed: null,
  lastFileCount: null,
  isNetwork: false,
  volume: undefined,
  lowSpace: false,
  usedFraction: null,
});

describe('the route header', () => {
  it.each([
    [['/home/ana/Photos'], true, 'Send 1 folder to Fenk'],
    [['/home/ana/Photos'], false, 'Send 1 item to Fenk'],
    [['/a', '/b'], true, 'Send 2 items to Fenk'],
    [Array.from({ length: 1234 }, (_, i) => `/f${i}`), false, 'Send 1234 items to Fenk'],
  ])('titles %j (folder: %s) "%s"', (files, singleIsFolder, title) => {
    expect(routeTitle(files, singleIsFolder)).toBe(title);
  });

  it.each([
    [['/a/one.txt'], 'one.txt', 0],
    [['/a/b/', 'b\\c.txt'], ', c.txt', 0],
    [['/p/1.jpg', '/p/2.jpg', '/p/3', '/p/4.jpg', '/p/5.jpg'], '1.jpg, 2.jpg, 3', 2],
  ])('names the first three of %j', (files, names, extra) => {
    expect(namesLine(files)).toEqual({ names, extra });
  });

  it('words the empty state by how the route came', () => {
    expect(emptyText('hotkey')).toMatch(/, then press Alt\+C again\.$/);
    expect(emptyText('context_menu')).toMatch(/, then use “Send to Fenk” again\.$/);
  });
});

describe('the docks', () => {
  const photos = dock('/home/ana/Photos');
  it.each([
    [null, 'checking', 'Checking…', 'Copy here: Photos (3), checking'],
    [
      new Map([['/home/ana/Photos', false]]),
      'offline',
      'Not connected',
      'Copy here: Photos (3), not connected',
    ],
    [new Map([['/home/ana/Photos', true]]), 'ready', '/home/ana/Photos', 'Copy here: Photos (3)'],
    // A folder the existence check did not answer counts as present.
    [new Map<string, boolean>(), 'ready', '/home/ana/Photos', 'Copy here: Photos (3)'],
  ])('with existence %j is %s', (existence, state, subtitle, name) => {
    expect(pickerDockState(photos, existence)).toBe(state);
    expect(dockSubtitle(photos, state as 'ready')).toBe(subtitle);
    expect(dockAccessibleName(photos, 3, state as 'ready')).toBe(name);
  });
});

describe('dock digits', () => {
  const key = (k: string, more: Partial<KeyboardEvent> = {}) => ({
    key: k,
    ctrlKey: false,
    altKey: false,
    repeat: false,
    ...more,
  });
  it.each([
    [key('1'), false, 1],
    [key('8'), false, 8],
    [key('9'), false, null],
    [key('0'), false, null],
    [key('2', { ctrlKey: true }), false, null],
    [key('2', { altKey: true }), false, null],
    [key('2', { repeat: true }), false, null],
    // Typed into a field that already holds text: the user's digit.
    [key('2'), true, null],
  ])('%j with text in the field: %s → %s', (event, fieldHasText, number) => {
    expect(dockNumberOf(event, fieldHasText)).toBe(number);
  });
});
