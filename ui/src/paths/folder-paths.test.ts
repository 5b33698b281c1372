import { describe, expect, it } from 'vitest';
import { folderContains, folderDisplayName, normalizeFolderPath, sameFolder } from './folder-paths';

describe('normalizeFolderPath', () => {
  it.each([
    ['plain path unchanged', '/home/ana/Photos', '/home/ana/Photos'],
    ['white space is part of a name', ' /home/ana/Photos \t', ' /home/ana/Photos \t'],
    ['trailing separators dropped after a space', '/home/ana/Photos //', '/home/ana/Photos '],
    ['trailing separators dropped', '/media/usb///', '/media/usb'],
    ['root stays root', '/', '/'],
    ['root with repeated separators stays root', '///', '/'],
    ['repeated inner separators folded', '/home//ana///Photos', '/home/ana/Photos'],
    ['backslash is part of a name', '/home/ana/a\\b\\', '/home/ana/a\\b\\'],
    ['letter case kept', '/Media/USB', '/Media/USB'],
    ['relative text kept as it is', 'Photos/', 'Photos'],
    ['empty stays empty', '', ''],
  ])('%s', (_name, input, expected) => {
    expect(normalizeFolderPath(input)).toBe(expected);
  });
});

describe('sameFolder', () => {
  it.each([
    ['trailing separator', '/home/ana/Photos/', '/home/ana/Photos', true],
    ['a space that ends a name', '/mnt/data', '/mnt/data ', false],
    ['doubled separator', '/mnt//data', '/mnt/data', true],
    ['letter case differs', '/home/ana/photos', '/home/ana/Photos', false],
    ['backslash is not a separator', '/home/ana\\Photos', '/home/ana/Photos', false],
    ['parent and child', '/home/ana', '/home/ana/Photos', false],
    ['root against root', '/', '//', true],
  ])('%s', (_name, a, b, expected) => {
    expect(sameFolder(a, b)).toBe(expected);
    expect(sameFolder(b, a)).toBe(expected);
  });
});

describe('folderDisplayName', () => {
  it.each([
    ['last segment', '/home/ana/Photos', 'Photos'],
    ['last segment before trailing separators', '/media/ana/USB STICK//', 'USB STICK'],
    ['root', '/', '/'],
    ['backslashes stay inside the name', '/srv/a\\b', 'a\\b'],
    ['single relative segment', 'Photos', 'Photos'],
    ['blank', '', ''],
  ])('%s', (_name, input, expected) => {
    expect(folderDisplayName(input)).toBe(expected);
  });
});

describe('folderContains', () => {
  it.each([
    ['the folder itself', '/media/usb', '/media/usb/', true],
    ['a file below it', '/media/usb', '/media/usb/photos/a.jpg', true],
    ['the root holds every full path', '/', '/home/ana', true],
    ['a sibling sharing the prefix', '/media/usb', '/media/usb2/a', false],
    ['letter case differs', '/media/USB', '/media/usb/a', false],
    ['the parent is not inside the child', '/media/usb/photos', '/media/usb', false],
    ['a blank folder holds nothing', '', '/a', false],
  ])('%s', (_name, folder, path, expected) => {
    expect(folderContains(folder, path)).toBe(expected);
  });
});
