import { describe, expect, it } from 'vitest';
import { indexFileList } from './file-table-index';
import { plannedFiles } from './transfer-fixtures';

const dense = [
  { name: 'a', size: 10, index: 0 },
  { name: 'b', size: 20, index: 1 },
  { name: 'c', size: 30, index: 2 },
];
const sparse = [
  { name: 'c', size: 30, index: 5 },
  { name: 'a', size: 10, index: 1 },
  { name: 'b', size: 20, index: 3 },
];

describe('indexFileList', () => {
  it.each([
    // completedBytesBefore for i = -1, 0, 1, ..., 6
    ['a dense plan', dense, [0, 0, 10, 30, 60, 60, 60, 60], 'b', 1],
    ['a sparse plan', sparse, [0, 0, 0, 10, 10, 30, 30, 60], 'b', 3],
  ])('answers totals and lookups for %s', (_name, files, before, name, at) => {
    const index = indexFileList(files);
    expect(index.totalBytes).toBe(60);
    expect(before.map((_, position) => index.completedBytesBefore(position - 1))).toEqual(before);
    expect(index.fileByIndex(at)?.name).toBe(name);
    expect(index.fileByIndex(-1)).toBeUndefined();
    expect(index.fileByIndex(99)).toBeUndefined();
  });

  it('is built once per list and again for a new list', () => {
    const files = plannedFiles(3);
    expect(indexFileList(files)).toBe(indexFileList(files));
    expect(indexFileList([...files])).not.toBe(indexFileList(files));
  });

  it('answers an empty plan', () => {
    const index = indexFileList([]);
    expect(index.totalBytes).toBe(0);
    expect(index.completedBytesBefore(3)).toBe(0);
    expect(index.fileByIndex(0)).toBeUndefined();
  });
});
