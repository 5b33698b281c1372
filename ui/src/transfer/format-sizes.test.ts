import { describe, expect, it } from 'vitest';
import {
  formatBytes,
  formatBytesOfTotal,
  formatCheckedFileSize,
  formatQueueSize,
} from './format-sizes';

describe('formatBytes', () => {
  it.each<[number, string]>([
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1023.4, '1023 B'],
    [1023.5, '1.00 KB'],
    [1024, '1.00 KB'],
    [10 * 1024, '10.0 KB'],
    [99.5 * 1024, '99.5 KB'],
    [100 * 1024, '100 KB'],
    [1_048_063, '1023 KB'],
    [1_048_064, '1.00 MB'],
    [512 * 1024 ** 2, '512 MB'],
    [1.5 * 1024 ** 3, '1.50 GB'],
    [2 * 1024 ** 4, '2.00 TB'],
    [5000 * 1024 ** 4, '5000 TB'],
    [Number.MAX_SAFE_INTEGER, '8192 TB'],
    [-5, '0 B'],
    [NaN, '0 B'],
    [Infinity, '0 B'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('formatBytesOfTotal', () => {
  it.each<[number, number, string]>([
    [1.5 * 1024 ** 3, 3 * 1024 ** 3, '1.50 of 3.00 GB'],
    [900 * 1024 ** 2, 1.2 * 1024 ** 3, '900 MB of 1.20 GB'],
    [0, 0, '0 of 0 B'],
    [0, 2048, '0 B of 2.00 KB'],
    [NaN, 1024, '0 B of 1.00 KB'],
  ])('%d of %d reads %s', (done, total, text) => {
    expect(formatBytesOfTotal(done, total)).toBe(text);
  });
});

describe('formatQueueSize', () => {
  it.each<[number | null, string]>([
    [0, '0 B'],
    [999, '999 B'],
    [1000, '1.0 KB'],
    [1024, '1.0 KB'],
    [99_940, '99.9 KB'],
    [123_000, '123 KB'],
    [1_500_000_000, '1.5 GB'],
    [3e15, '3000 TB'],
    [null, 'Size unknown'],
    [-1, 'Size unknown'],
    [NaN, 'Size unknown'],
    [Infinity, 'Size unknown'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatQueueSize(bytes)).toBe(text);
  });
});

describe('formatCheckedFileSize', () => {
  it.each<[number, string]>([
    [0, '0.00 MB'],
    [1_048_576, '1.00 MB'],
    [1_572_864, '1.50 MB'],
    [NaN, '0.00 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatCheckedFileSize(bytes)).toBe(text);
  });
});
