import { describe, expect, it } from 'vitest';
import { pushRouteRecent, readRouteRecents, ROUTE_RECENTS_KEY } from './route-recents';

describe('route recents', () => {
  it.each([
    ['absent', null, []],
    ['not JSON', '{oops', []],
    ['not a list', '{"a":1}', []],
    ['a list mixing text and numbers', '["/a", 3, "/b"]', ['/a', '/b']],
  ])('read %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(ROUTE_RECENTS_KEY, stored);
    expect(readRouteRecents()).toEqual(expected);
  });

  it('puts a chosen folder first, once, and keeps eight', () => {
    localStorage.setItem(
      ROUTE_RECENTS_KEY,
      JSON.stringify(['/1', '/2/', '/3', '/4', '/5', '/6', '/7', '/8']),
    );
    pushRouteRecent('/2');
    pushRouteRecent('/9');
    expect(readRouteRecents()).toEqual(['/9', '/2', '/1', '/3', '/4', '/5', '/6', '/7']);
  });
});
