import { describe, expect, it } from 'vitest';
import { dockActionName } from './dock-card-texts';

describe('dockActionName', () => {
  it.each([
    ['one file staged', true, 1, 'Copy 1 file to Photos, Not used yet'],
    ['thousands staged', true, 1_500, 'Copy 1,500 files to Photos, Not used yet'],
    ['nothing staged', false, 0, 'Open Photos, Not used yet'],
  ])('%s', (_name, staged, count, name) => {
    expect(dockActionName('Photos', staged, count, 'Not used yet')).toBe(name);
  });
});
