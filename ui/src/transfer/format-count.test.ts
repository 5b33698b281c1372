import { describe, expect, it } from 'vitest';
import { formatCount } from './format-count';

describe('formatCount', () => {
  it.each<[number, string]>([
    [0, '0 items'],
    [1, '1 item'],
    [2, '2 items'],
    [1_204, '1,204 items'],
    [1_234_567_890, '1,234,567,890 items'],
    [1.5, '1.5 items'],
    [-1, '-1 items'],
    [NaN, '0 items'],
    [Infinity, '0 items'],
  ])('%d reads %s', (count, text) => {
    expect(formatCount(count, 'item')).toBe(text);
  });
});
