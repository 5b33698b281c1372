import { describe, expect, it } from 'vitest';
import { checkReceiptRetry } from './receipt-retry';

const row = (relativeOutputPath: string) => ({ fileId: '0', relativeOutputPath, error: 'x' });

describe('checkReceiptRetry', () => {
  it.each([
    [
      'one source named like the first segment, in another letter case',
      ['/home/ana/Photos'],
      ['photos/june/a.jpg'],
      true,
    ],
    ['a source with a trailing separator', ['/home/ana/Photos/'], ['Photos/a.jpg'], true],
    // The native planner folds only ASCII letters: other letters must match exactly.
    ['a non-ASCII letter in another case', ['/home/ana/Ärger'], ['ärger/a.jpg'], false],
    ['a non-ASCII name in the same case', ['/home/ana/Ärger'], ['Ärger/a.jpg'], true],
    ['a dotted capital I against a plain i', ['/home/ana/İmages'], ['images/a.jpg'], false],
    ['two sources with that name', ['/a/Photos', '/b/photos'], ['Photos/a.jpg'], false],
    ['no source with that name', ['/a/Pictures'], ['Photos/a.jpg'], false],
    ['a segment of two dots', ['/a/Photos'], ['Photos/../a.jpg'], false],
    ['a segment of one dot', ['/a/Photos'], ['Photos/./a.jpg'], false],
    ['an empty segment', ['/a/Photos'], ['Photos//a.jpg'], false],
    ['a backslash in a segment', ['/a/Photos'], ['Photos/a\\b.jpg'], false],
    ['a colon in a segment', ['/a/Photos'], ['Photos/c:a.jpg'], false],
    ['no failed rows', ['/a/Photos'], [], false],
  ])('%s', (_name, sources, paths, expected) => {
    expect(checkReceiptRetry({ sources, failed: paths.map(row) })).toBe(expected);
  });

  it('refuses the whole receipt when one of its rows fails', () => {
    expect(
      checkReceiptRetry({
        sources: ['/a/Photos'],
        failed: [row('Photos/a.jpg'), row('Other/b.jpg')],
      }),
    ).toBe(false);
  });
});
