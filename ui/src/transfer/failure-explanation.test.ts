import { describe, expect, it } from 'vitest';
import {
  classifyFailure,
  cleanErrorText,
  explainFailure,
  failureLine,
  failureToast,
  osErrorCode,
} from './failure-explanation';
import { failure } from './transfer-fixtures';

const LOCKED =
  'Read error: The process cannot access the file because it is being used by another process. (os error 32)';
const NTFS =
  'Verified Delivery requires a local destination drive formatted as ext4, XFS, Btrfs, F2FS or NTFS';

describe('osErrorCode', () => {
  it.each<[string, number | null]>([
    ['Write error: Disk full (os error 112)', 112],
    ['(os error 5) then (os error 32)', 5],
    ['Read error: broken (os error abc)', null],
    ['Read error: broken (os error 12', null],
    ['Read error: broken (os error -5)', null],
    ['no code', null],
  ])('reads %j as %s', (text, code) => {
    expect(osErrorCode(text)).toBe(code);
  });
});

describe('classifyFailure', () => {
  it.each<[string, string, string | undefined, string]>([
    ['a sharing violation', LOCKED, undefined, 'locked'],
    ['a lock violation', 'Copy error: locked (os error 33)', undefined, 'locked'],
    ['access denied', 'Write error: Access is denied. (os error 5)', undefined, 'permission'],
    [
      'a full disk',
      'Write error: There is not enough space on the disk. (os error 112)',
      undefined,
      'disk_full',
    ],
    ['a full handle', 'Write error: full (os error 39)', undefined, 'disk_full'],
    [
      'a missing source file',
      'Read error: The system cannot find the file specified. (os error 2)',
      undefined,
      'source_missing',
    ],
    [
      'a missing source path',
      'Read error: Not a directory (os error 3)',
      undefined,
      'source_missing',
    ],
    [
      'a folder not made',
      'Cannot create directory: The system cannot find the path specified. (os error 3)',
      undefined,
      'destination_unavailable',
    ],
    [
      'a folder not made, in other case',
      'CANNOT CREATE DIRECTORY: gone (os error 2)',
      undefined,
      'destination_unavailable',
    ],
    [
      'the destination not made',
      'Cannot create destination: The system cannot find the path specified. (os error 3)',
      undefined,
      'destination_unavailable',
    ],
    [
      'the destination denied',
      'Cannot create destination: Permission denied (os error 5)',
      undefined,
      'permission',
    ],
    ['a bad network path', 'Write error: gone (os error 53)', undefined, 'destination_unavailable'],
    [
      'an unreachable network',
      'Write error: gone (os error 1231)',
      undefined,
      'destination_unavailable',
    ],
    [
      'a device not connected',
      'Write error: gone (os error 1167)',
      undefined,
      'destination_unavailable',
    ],
    [
      'a code in no set, against its words',
      'Write error: Access is denied (os error 1392)',
      undefined,
      'unknown',
    ],
    [
      'the Linux stand-in for other errors',
      'Write error: Bad message (os error 31)',
      undefined,
      'unknown',
    ],
    ['NTFS needed', NTFS, undefined, 'needs_ntfs'],
    [
      'NTFS needed, other wording',
      'Verified Delivery requires Windows and local NTFS volumes',
      undefined,
      'needs_ntfs',
    ],
    ['NTFS needed, despite a code', `${NTFS} (os error 5)`, undefined, 'needs_ntfs'],
    [
      'a Privacy Guard failure',
      'GPS could not be removed from this photo (os error 5)',
      'gps',
      'gps',
    ],
    ['words of a lock', 'The file is being used by another process', undefined, 'locked'],
    ['words of access denied', 'Access is denied', undefined, 'permission'],
    ['words of permission denied', 'Permission denied', undefined, 'permission'],
    ['words of a full disk', 'No space left on device', undefined, 'disk_full'],
    [
      'a full disk by its kind, whatever the words',
      'Write error: quota exceeded',
      'disk_full',
      'disk_full',
    ],
    ['words of not enough space', 'There is not enough space on the disk.', undefined, 'disk_full'],
    ['words of a missing file', 'No such file or directory', undefined, 'source_missing'],
    [
      'words of a file not found',
      'The system cannot find the file specified.',
      undefined,
      'source_missing',
    ],
    ['a source not found', 'Source not found', undefined, 'unknown'],
    ['an empty text', '', undefined, 'unknown'],
  ])('reads %s', (_name, error, kind, expected) => {
    expect(classifyFailure(error, kind)).toBe(expected);
  });
});

describe('cleanErrorText', () => {
  it.each<[string, string]>([
    ['Read error: broken pipe (os error 32)', 'Read error: broken pipe.'],
    ['Read error: broken  \n pipe.  (os error 32)  ', 'Read error: broken pipe.'],
    ['(os error 32) in the middle', '(os error 32) in the middle.'],
    ['Is it?', 'Is it?'],
    ['Wait…', 'Wait…'],
    ['Stop!', 'Stop!'],
    ['   ', ''],
    ['(os error 5)', ''],
  ])('makes %j into %j', (text, cleaned) => {
    expect(cleanErrorText(text)).toBe(cleaned);
  });

  it('cuts a long cause to 157 characters, trims them and adds "…"', () => {
    // White space folds to one blank first; a blank left at the cut is trimmed.
    const cleaned = cleanErrorText(`${'a'.repeat(156)}   \n ${'b'.repeat(244)}`);
    expect(cleaned).toBe(`${'a'.repeat(156)}…`);
    expect(cleanErrorText('c'.repeat(400))).toBe(`${'c'.repeat(157)}…`);
    expect(cleanErrorText('d'.repeat(160))).toBe(`${'d'.repeat(160)}.`);
  });

  it('never cuts a character in two', () => {
    expect(cleanErrorText('😀'.repeat(200))).toBe(`${'😀'.repeat(157)}…`);
  });
});

describe('explainFailure', () => {
  it('explains a locked file by its name, keeping the whole text as detail', () => {
    expect(explainFailure({ file: 'Docs\\report.docx', error: LOCKED })).toEqual({
      kind: 'locked',
      title: 'A file is in use',
      message: "report.docx is open in another program, so Fenk couldn't copy it.",
      nextStep:
        'Close it in that program, then use Retry failed in Receipts to copy just the files that failed.',
      chooseAnotherDestination: false,
      technicalDetail: LOCKED,
    });
  });

  it('explains a destination folder that cannot be made as an unreachable destination', () => {
    const error =
      'Cannot create destination: The system cannot find the path specified. (os error 3)';
    expect(explainFailure({ file: '', error })).toMatchObject({
      kind: 'destination_unavailable',
      title: "The destination can't be reached",
      message: "The drive or network folder you're copying to isn't available.",
      chooseAnotherDestination: true,
    });
  });

  it.each<[string, string, string | undefined, string, boolean]>([
    [
      'locked',
      LOCKED,
      undefined,
      "A file is open in another program, so Fenk couldn't copy it.",
      false,
    ],
    [
      'permission',
      'Access is denied',
      'a.txt',
      "The system didn't let Fenk read a.txt or write it to the destination.",
      true,
    ],
    [
      'permission',
      'Access is denied',
      undefined,
      "The system didn't let Fenk read a file or write to the destination.",
      true,
    ],
    [
      'disk_full',
      'Write error: There is not enough space on the disk. (os error 112)',
      'big.iso',
      "There isn't enough free space on the destination to copy big.iso.",
      true,
    ],
    [
      'disk_full',
      'No space left on device',
      undefined,
      "There isn't enough free space on the destination to finish this copy.",
      true,
    ],
    [
      'destination_unavailable',
      'Write error: gone (os error 53)',
      'share/a.txt',
      "The drive or network folder you're copying to isn't available, so a.txt wasn't copied.",
      true,
    ],
    [
      'source_missing',
      'Read error: The system cannot find the file specified. (os error 2)',
      '/home/u/x.png',
      'x.png was moved, renamed or deleted after the copy started.',
      false,
    ],
    [
      'source_missing',
      'No such file or directory',
      undefined,
      'A file was moved, renamed or deleted after the copy started.',
      false,
    ],
    [
      'unknown',
      'Source not found',
      'C:\\Photos\\a.jpg',
      "Fenk couldn't copy a.jpg: Source not found.",
      false,
    ],
    [
      'unknown',
      'Write error: Bad message (os error 31)',
      undefined,
      "Fenk couldn't finish this copy: Write error: Bad message.",
      false,
    ],
    ['unknown', '', undefined, "Fenk couldn't finish this copy.", false],
    ['unknown', '  ', 'a.txt', "Fenk couldn't copy a.txt.", false],
  ])('words a %s failure of %j for %j', (kind, error, file, message, another) => {
    expect(explainFailure({ file, error })).toMatchObject({
      kind,
      message,
      chooseAnotherDestination: another,
      technicalDetail: error,
    });
  });

  it.each([
    ['with a file', 'docs/a.txt'],
    ['without a file', undefined],
  ])('words a destination without NTFS the same %s', (_name, file) => {
    expect(explainFailure({ file, error: NTFS })).toMatchObject({
      kind: 'needs_ntfs',
      title: 'Verify delivery needs a local drive',
      message:
        "Verified Delivery checks every copy on a local drive formatted as ext4, XFS, Btrfs, F2FS or NTFS. This destination isn't one, for example a FAT32 or exFAT USB stick or a network folder, so this copy didn't start.",
      chooseAnotherDestination: true,
    });
  });

  it('shows a Privacy Guard failure in its own words, without detail', () => {
    const error =
      'GPS could not be removed from this photo (truncated EXIF), so it was not copied. Turn off GPS removal to copy it unchanged.';
    expect(explainFailure({ file: 'a.jpg', error, kind: 'gps' })).toEqual({
      kind: 'gps',
      title: "GPS couldn't be removed",
      message: error,
      nextStep: 'Turn off GPS removal for this copy to copy the photo unchanged, or leave it out.',
      chooseAnotherDestination: false,
      technicalDetail: null,
    });
  });

  it.each([
    ['a folder with a trailing separator', 'photos/2024/', '2024'],
    ['only separators', '//', null],
    ['a mixed path', 'a\\b/c.txt', 'c.txt'],
  ])('names %s by its last segment', (_name, file, name) => {
    const { message } = explainFailure({ file, error: 'Source not found' });
    expect(message).toBe(
      name
        ? `Fenk couldn't copy ${name}: Source not found.`
        : "Fenk couldn't finish this copy: Source not found.",
    );
  });

  it('gives a cause of 157 characters and "…" for a long unknown text', () => {
    const { message } = explainFailure({ error: 'x'.repeat(400) });
    expect(message).toBe(`Fenk couldn't finish this copy: ${'x'.repeat(157)}…`);
  });
});

describe('failureToast', () => {
  it('says a file failed without an error record', () => {
    expect(failureToast(null)).toEqual({
      title: 'Copy stopped',
      description: 'A file failed to copy.',
    });
  });

  it('joins the message and the next step', () => {
    const error = failure({ file: 'a.txt', error: 'Write error: Access is denied. (os error 5)' });
    expect(failureToast(error)).toEqual({
      title: 'Access was denied',
      description:
        "The system didn't let Fenk read a.txt or write it to the destination. Check that you can open the file and save to the destination folder, or choose another destination.",
    });
  });
});

describe('failureLine', () => {
  it('shows an unknown failure as its own text', () => {
    expect(failureLine('Copy error: odd (os error 31)', 'a.txt')).toEqual({
      text: 'Copy error: odd (os error 31)',
      technicalDetail: null,
    });
  });

  it('explains a known failure with its detail', () => {
    expect(failureLine(LOCKED, 'docs/a.txt')).toEqual({
      text: "a.txt is open in another program, so Fenk couldn't copy it.",
      technicalDetail: LOCKED,
    });
  });

  it('reads a Privacy Guard failure by its words only', () => {
    expect(
      failureLine('GPS could not be removed from this photo (bad EXIF), so it was not copied.')
        .text,
    ).toBe('GPS could not be removed from this photo (bad EXIF), so it was not copied.');
  });
});
