import { describe, expect, it } from 'vitest';
import { centreText, primarySize, selectionSummary } from './centre-text';
import { companionEyes, nextMaterial } from './materials';

describe('selectionSummary', () => {
  it.each([
    [['C:\\a.JPG', '/b.jpg', 'c.jpg'], '3 files', '.jpg'],
    [['a.jpg', 'b.png'], '2 files', 'selected'],
    [['/home/me/Photos'], '1 file', 'selected'],
    [['/home/me/.bashrc'], '1 file', 'selected'],
    [['/home/me/archive.tar.GZ'], '1 file', '.gz'],
    [['/x/a.txt', '/x/Makefile'], '2 files', 'selected'],
    [Array.from({ length: 1234 }, (_, i) => `/f/${i}.raw`), '1,234 files', '.raw'],
  ])('%#: %s', (files, primary, secondary) => {
    expect(selectionSummary(files)).toEqual({ primary, secondary });
  });
});

describe('centreText', () => {
  const copy = (status: string, percent: number | null = 41.6) => ({ status, percent });
  it.each([
    [
      'no-path drag wins',
      'noPaths',
      'transfer',
      ['a'],
      copy('running'),
      "Can't drop",
      'no file paths',
    ],
    ['a file drag', 'files', null, [], null, 'Drop', 'to copy'],
    ['transfer open, running', null, 'transfer', ['a.jpg'], copy('running'), '42%', 'copying'],
    ['transfer open, paused', null, 'transfer', [], copy('paused'), '42%', 'paused'],
    ['transfer open, conflict', null, 'transfer', [], copy('conflict', null), '…', 'your choice'],
    [
      'transfer open, finished copy',
      null,
      'transfer',
      [],
      copy('complete', 100),
      'Select files',
      'Alt+C',
    ],
    ['files before the copy', null, 'destinations', ['a.jpg'], copy('running'), '1 file', '.jpg'],
    ['a copy without files', null, null, [], copy('running', 7.5), '8%', 'copying'],
    ['idle', null, null, [], null, 'Select files', 'Alt+C'],
  ] as const)('%s', (_name, hover, section, files, snapshot, primary, secondary) => {
    expect(centreText(hover, section, files, snapshot)).toEqual({ primary, secondary });
  });
});

describe('primarySize', () => {
  it.each([
    ['123456789', 'small'],
    ['1,234 files', 'small'],
    ['12345678', 'medium'],
    ['123456', 'medium'],
    ['12345', 'large'],
    ['…', 'large'],
  ])('%s is %s', (text, size) => {
    expect(primarySize(text)).toBe(size);
  });
});

describe('nextMaterial', () => {
  const all = ['titanium', 'glass', 'spatial'];
  it.each([
    ['titanium', all, 'glass'],
    ['glass', all, 'spatial'],
    ['spatial', all, 'titanium'],
    ['chrome', all, 'titanium'],
    ['titanium', [], 'titanium'],
    ['titanium', ['spatial', 'glass'], 'glass'],
    ['titanium', ['titanium'], 'titanium'],
    ['glass', ['titanium', 'spatial'], 'titanium'],
  ])('after %s among %j comes %s', (current, offered, next) => {
    expect(nextMaterial(current, offered)).toBe(next);
  });
});

it.each([
  ['threat', 'danger'],
  ['av_clear', 'clear'],
  ['warning', 'warning'],
  ['ready', 'ready'],
  ['something new', 'ready'],
] as const)('companion eyes for %s: %s', (state, eyes) => {
  expect(companionEyes({ state: state as 'ready', label: '' })).toBe(eyes);
});
