import { describe, expect, it } from 'vitest';
import {
  formatActiveClock,
  formatDuration,
  formatLiveTimeLeft,
  formatTimeLeft,
} from './format-times';

describe('formatTimeLeft', () => {
  it.each<[number | null, string]>([
    [0, 'A few seconds left'],
    [4.4, 'A few seconds left'],
    [4.5, '5 s left'],
    [59.4, '59 s left'],
    [59.6, '1 min left'],
    [89, '1 min left'],
    [90, '2 min left'],
    [3_570, '1 h left'],
    [5_430, '1 h 31 min left'],
    [1e9, '277777 h 47 min left'],
    [null, 'Calculating…'],
    [-1, 'Calculating…'],
    [NaN, 'Calculating…'],
    [Infinity, 'Calculating…'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatTimeLeft(seconds)).toBe(text);
  });
});

describe('formatDuration', () => {
  it.each<[number, string]>([
    [0, 'under a second'],
    [0.6, 'under a second'],
    [1, '1 s'],
    [59.4, '59 s'],
    [59.6, '1 min'],
    [65, '1 min 5 s'],
    [3_599, '59 min 59 s'],
    [3_600, '1 h'],
    [3_725, '1 h 2 min'],
    [NaN, 'under a second'],
    [-10, 'under a second'],
    [Infinity, 'under a second'],
  ])('%d s reads %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('the live panel active time', () => {
  it.each<[number | null, string]>([
    [0, '0:00'],
    [7.9, '0:07'],
    [725, '12:05'],
    [3_729, '1:02:09'],
    [360_000, '100:00:00'],
    [null, 'Unknown'],
    [-1, 'Unknown'],
    [NaN, 'Unknown'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatActiveClock(seconds)).toBe(text);
  });
});

describe('the live panel time left', () => {
  it.each<[number | null, string]>([
    [0, 'About 1 s'],
    [12.4, 'About 12 s'],
    [60, 'About 1 min'],
    [1_770, 'About 30 min'],
    [5_400, 'About 1.5 h'],
    [null, 'Unknown'],
    [-1, 'Unknown'],
    [NaN, 'Unknown'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatLiveTimeLeft(seconds)).toBe(text);
  });
});
