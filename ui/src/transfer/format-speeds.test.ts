import { describe, expect, it } from 'vitest';
import {
  formatGraphSpeed,
  formatLiveSpeed,
  formatSpeed,
  formatTraySpeed,
  liveSpeedNumber,
  trayPercent,
} from './format-speeds';

describe('formatSpeed', () => {
  it.each<[number, string]>([
    [0.5, '512 KB/s'],
    [0.9995, '1023 KB/s'],
    [0.99995, '1.0 MB/s'],
    [12.34, '12.3 MB/s'],
    [99.94, '99.9 MB/s'],
    [99.95, '100 MB/s'],
    [99.96, '100 MB/s'],
    [2500.4, '2500 MB/s'],
    [0.0001, '0 KB/s'],
    [0, '0 KB/s'],
    [-3, '0 KB/s'],
    [NaN, '0 KB/s'],
    [Infinity, '0 KB/s'],
  ])('%d MB/s reads %s', (speed, text) => {
    expect(formatSpeed(speed)).toBe(text);
  });
});

describe('the live panel speed', () => {
  it.each<[number | null, string]>([
    [0, '0.0 MB/s'],
    [87.5, '87.5 MB/s'],
    [100, '100 MB/s'],
    [240.4, '240 MB/s'],
    [null, 'Unknown'],
    [-1, 'Unknown'],
    [NaN, 'Unknown'],
    [Infinity, 'Unknown'],
  ])('%s MB/s reads %s', (speed, text) => {
    expect(formatLiveSpeed(speed)).toBe(text);
    expect(formatGraphSpeed(speed)).toBe(text);
  });

  it('gives the readout its number without the unit', () => {
    expect(liveSpeedNumber(87.5)).toBe('87.5');
    expect(liveSpeedNumber(NaN)).toBeNull();
  });
});

describe('the tray tooltip', () => {
  it.each<[number, string]>([
    [0, '0.0 MB/s'],
    [150.25, '150.3 MB/s'],
    [NaN, '0.0 MB/s'],
  ])('shows %d MB/s as %s', (speed, text) => {
    expect(formatTraySpeed(speed)).toBe(text);
  });

  it.each<[number, number]>([
    [37.5, 38],
    [99.4, 99],
    [NaN, 0],
  ])('rounds the engine percent %d to %d', (percent, shown) => {
    expect(trayPercent(percent)).toBe(shown);
  });
});
