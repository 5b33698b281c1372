import { describe, expect, it } from 'vitest';
import { routeByExtension, type RoutingRule } from './extension-routing';

const rule = (extension: string, destination: string): RoutingRule => ({ extension, destination });
const photos = [rule('jpg', '/home/u/Pictures'), rule('png', '/home/u/Pictures')];

describe('routeByExtension', () => {
  it.each<[string, string[], RoutingRule[], string | null]>([
    ['every extension to one folder', ['/d/a.jpg', '/d/b.png'], photos, '/home/u/Pictures'],
    [
      'the same folder written differently',
      ['/d/a.jpg', '/d/b.png'],
      [rule('jpg', '/m/P'), rule('png', '/m/P/')],
      '/m/P',
    ],
    ['two folders', ['/d/a.jpg', '/d/b.png'], [rule('jpg', '/m/P'), rule('png', '/m/Q')], null],
    [
      'folders differing in letter case',
      ['/d/a.jpg', '/d/b.png'],
      [rule('jpg', '/m/P'), rule('png', '/m/p')],
      null,
    ],
    ['one file no rule takes', ['/d/a.jpg', '/d/c.txt'], photos, null],
    ['a file without an extension', ['/d/a.jpg', '/d/notes'], photos, null],
    ['a name beginning with its only dot', ['/home/u/.bashrc'], [rule('bashrc', '/x')], null],
    ['a folder given with a trailing slash', ['/home/u/Photos/'], photos, null],
    ['a name ending in a dot', ['/d/a.'], photos, null],
    [
      'the last of two extensions',
      ['/d/archive.tar.gz'],
      [rule('gz', '/m/Archives'), rule('tar', '/m/T')],
      '/m/Archives',
    ],
    [
      'an extension in capitals behind a separator',
      ['C:/Data/Report.PDF/'],
      [rule('pdf', '/m/Docs')],
      '/m/Docs',
    ],
    ['a path with backslashes', ['C:\\Photos\\a.JPG'], photos, '/home/u/Pictures'],
    ['no rules', ['/d/a.jpg'], [], null],
    ['no paths', [], photos, null],
  ])('routes %s', (_name, paths, rules, folder) => {
    expect(routeByExtension(paths, rules)).toBe(folder);
  });

  it('reads rules without blanks, dots or case, the later one winning', () => {
    const rules = [rule(' .JPG ', '/m/Photos'), rule('jpg', '/m/Pics')];
    expect(routeByExtension(['/d/a.jpg'], rules)).toBe('/m/Pics');
  });

  it('ignores a rule whose extension is empty', () => {
    expect(routeByExtension(['/d/a.jpg'], [rule(' . ', '/m/All'), ...photos])).toBe(
      '/home/u/Pictures',
    );
  });

  it('accepts missing rules', () => {
    expect(routeByExtension(['/d/a.jpg'], null)).toBeNull();
    expect(routeByExtension(['/d/a.jpg'], undefined)).toBeNull();
  });
});
