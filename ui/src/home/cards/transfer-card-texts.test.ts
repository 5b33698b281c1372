import { describe, expect, it } from 'vitest';
import { cardModel, conflictOn } from '../../transfer/transfer-fixtures';
import type { TransferCardModel } from '../../transfer/transfer-card-model';
import {
  cancelledLine,
  cardStatusLine,
  cardTitle,
  incomingBadge,
  nothingCopied,
  progressValueText,
} from './transfer-card-texts';

const model = cardModel;

describe('cardTitle', () => {
  it.each([
    ['a running copy', {}, 'Copying to Backup'],
    ['a running link copy', { operation: 'link' }, 'Linking to Backup'],
    ['a paused copy', { state: 'paused' }, 'Copying to Backup'],
    [
      'complete with skips',
      { state: 'complete', filesDone: 10, skipped: 3 },
      '7 files copied to Backup',
    ],
    [
      'a complete link copy',
      { state: 'complete', filesDone: 1, operation: 'link' },
      '1 file linked to Backup',
    ],
    [
      'nothing copied, four skipped',
      { state: 'complete', filesDone: 4, skipped: 4 },
      'Nothing copied — 4 files were already in Backup',
    ],
    [
      'nothing copied, one skipped',
      { state: 'complete', filesDone: 1, skipped: 1 },
      'Nothing copied — 1 file was already in Backup',
    ],
    [
      'complete with thousands of files',
      { state: 'complete', filesDone: 12_345 },
      '12,345 files copied to Backup',
    ],
    [
      'nothing copied, thousands skipped',
      { state: 'complete', filesDone: 1_500, skipped: 1_500 },
      'Nothing copied — 1,500 files were already in Backup',
    ],
    [
      'complete with no files at all',
      { state: 'complete', filesDone: 0, skipped: 0 },
      '0 files copied to Backup',
    ],
    ['cancelled', { state: 'cancelled' }, 'Copy cancelled'],
    ['stopped without a record', { state: 'error' }, 'Copy stopped'],
    [
      'stopped on a locked file',
      {
        state: 'error',
        error: { file: 'a.txt', message: 'Read error: busy (os error 32)', kind: null },
      },
      'A file is in use',
    ],
  ] as const)('%s', (_name, overrides, title) => {
    expect(cardTitle(model(overrides as Partial<TransferCardModel>))).toBe(title);
  });

  it('tells nothing copied apart from a copy of no files', () => {
    expect(nothingCopied(model({ state: 'complete', filesDone: 4, skipped: 4 }))).toBe(true);
    expect(nothingCopied(model({ state: 'complete', filesDone: 0, skipped: 0 }))).toBe(false);
  });
});

describe('the live region and the bar', () => {
  it.each([
    ['paused', model({ state: 'paused' }), 'Copy paused'],
    [
      'in conflict',
      model({ state: 'conflict', conflict: conflictOn(1, { fileName: 'a.jpg' }) }),
      'a.jpg is already in Backup. Choose what to do.',
    ],
    ['running', model(), 'Copying to Backup'],
  ])('says the state when %s', (_name, card, line) => {
    expect(cardStatusLine(card)).toBe(line);
  });

  it.each([
    [0, 'running', '0% · Transferring'],
    [150, 'complete', '100% · Complete'],
    [NaN, 'error', '0% · Error'],
    [42.5, 'conflict', '43% · Waiting for your decision'],
  ] as const)('reads %d %% while %s', (percent, state, text) => {
    expect(progressValueText(percent, state)).toBe(text);
  });
});

describe('cancelledLine', () => {
  it.each([
    [null, 'Stopped after 2 of 5 files.'],
    [
      '/media/usb/Backup/c.txt',
      'Stopped after 2 of 5 files. Fenk removed the unfinished /media/usb/Backup/c.txt.',
    ],
  ])('with removed output %s', (partialFileCleaned, line) => {
    const cancelled = { filesCompleted: 2, totalFiles: 5, bytesCopied: 1, partialFileCleaned };
    expect(cancelledLine(model({ state: 'cancelled', cancelled }))).toBe(line);
  });

  it('groups the digits of large counts', () => {
    const cancelled = {
      filesCompleted: 1_200,
      totalFiles: 5_000,
      bytesCopied: 1,
      partialFileCleaned: null,
    };
    expect(cancelledLine(model({ state: 'cancelled', cancelled }))).toBe(
      'Stopped after 1,200 of 5,000 files.',
    );
  });
});

describe('incomingBadge', () => {
  it.each([
    [
      'newer and larger',
      { srcModifiedEpoch: 2, dstModifiedEpoch: 1, srcSize: 9, dstSize: 1 },
      'Newer · larger',
    ],
    [
      'older and smaller',
      { srcModifiedEpoch: 1, dstModifiedEpoch: 2, srcSize: 1, dstSize: 9 },
      'Older · smaller',
    ],
    ['only larger', { srcModifiedEpoch: 1, dstModifiedEpoch: 1, srcSize: 9, dstSize: 1 }, 'larger'],
    ['equal in both', { srcModifiedEpoch: 1, dstModifiedEpoch: 1, srcSize: 1, dstSize: 1 }, null],
  ])('%s', (_name, overrides, badge) => {
    expect(incomingBadge(conflictOn(0, overrides))).toBe(badge);
  });
});
