import { describe, expect, it } from 'vitest';
import { buildTransferCardModel, type CardInputs } from './transfer-card-model';
import {
  cancelled,
  complete,
  conflictOn,
  failure,
  plannedFiles,
  progress,
} from './transfer-fixtures';
import { IDLE_SESSION, type TransferSessionState } from './transfer-session';

const tenFiles = plannedFiles(10);

function card(session: Partial<TransferSessionState>, inputs: Partial<CardInputs> = {}) {
  return buildTransferCardModel({
    session: { ...IDLE_SESSION, status: 'running', fileList: tenFiles, ...session },
    lastDestination: '/media/usb',
    overallPercent: 42,
    timeLeftSecs: 12,
    displayedSpeedMbps: 3.5,
    averageSpeedMbps: 2.5,
    shownConflict: null,
    conflictPending: false,
    skipped: 0,
    outcomes: [],
    operation: 'copy',
    ...inputs,
  });
}

const statuses = (model: ReturnType<typeof card>) =>
  model!.files.slice().map((file) => file.status);

describe('buildTransferCardModel', () => {
  it('gives no card while idle', () => {
    expect(card({ status: 'idle' })).toBeNull();
  });

  it.each<[string, Partial<TransferSessionState>, Partial<CardInputs>, string]>([
    ['running', {}, {}, 'running'],
    ['paused', { status: 'paused' }, {}, 'paused'],
    [
      'a conflict shown while paused',
      { status: 'paused' },
      { shownConflict: conflictOn(1) },
      'conflict',
    ],
    ['a conflict the controller answers unseen', { conflict: conflictOn(1) }, {}, 'running'],
    [
      'complete with a conflict left',
      { status: 'complete' },
      { shownConflict: conflictOn(1) },
      'complete',
    ],
    ['failed', { status: 'error' }, {}, 'error'],
    ['cancelled', { status: 'cancelled' }, {}, 'cancelled'],
  ])('reads the state when %s', (_name, session, inputs, state) => {
    expect(card(session, inputs)!.state).toBe(state);
  });

  it('shows a completed copy whole', () => {
    const model = card({
      status: 'complete',
      telemetry: progress({ fileIndex: 9, bytesAccounted: 900 }),
      result: complete({ totalFiles: 10, totalBytes: 1000, elapsedSecs: 8, avgSpeedMbps: 4.4 }),
    });
    expect(model).toMatchObject({
      percent: 100,
      filesDone: 10,
      totalFiles: 10,
      bytesDone: 1000,
      totalBytes: 1000,
      avgSpeedMbps: 4.4,
      elapsedSecs: 8,
      activeFileName: null,
    });
    expect(new Set(statuses(model))).toEqual(new Set(['done']));
  });

  it('marks the failed file and no active one', () => {
    const model = card({
      status: 'error',
      telemetry: progress({ fileIndex: 3 }),
      error: failure({ file: 'docs\\sub/file-3.txt', fileIndex: 3, kind: 'gps' }),
    });
    expect(model).toMatchObject({
      filesDone: 3,
      activeFileName: null,
      error: { file: 'file-3.txt', message: failure().error, kind: 'gps' },
    });
    expect(statuses(model).slice(0, 5)).toEqual(['done', 'done', 'done', 'error', 'pending']);
  });

  it.each<[string, Partial<TransferSessionState>]>([
    ['running', { telemetry: progress({ fileIndex: 3 }) }],
    ['failed', { status: 'error', error: failure({ fileIndex: 3 }) }],
    ['cancelled', { status: 'cancelled', cancelledInfo: cancelled({ filesCompleted: 3 }) }],
    ['complete', { status: 'complete', result: complete() }],
  ])('names a file the engine skipped as skipped, not copied, when %s', (_name, session) => {
    const outcomes = [
      { fileIndex: 0, name: 'file-0.txt', status: 'copied' as const },
      { fileIndex: 1, name: 'file-1.txt', status: 'skipped' as const },
      { fileIndex: 2, name: 'file-2.txt', status: 'copied' as const },
    ];
    expect(statuses(card(session, { outcomes })).slice(0, 3)).toEqual(['done', 'skipped', 'done']);
  });

  it('keeps the progress of a copy refused before any file', () => {
    const model = card({
      status: 'error',
      telemetry: progress({ fileIndex: 2 }),
      error: { file: '', error: 'No valid files to transfer', fileIndex: -1 },
    });
    expect(model).toMatchObject({
      filesDone: 2,
      error: { file: '', message: 'No valid files to transfer', kind: null },
    });
    expect(statuses(model)).not.toContain('error');
  });

  it('counts a cancelled copy by its completed files', () => {
    const model = card({
      status: 'cancelled',
      telemetry: progress({ fileIndex: 4 }),
      cancelledInfo: cancelled({ filesCompleted: 2 }),
    });
    expect(model).toMatchObject({
      filesDone: 2,
      activeFileName: null,
      cancelled: cancelled({ filesCompleted: 2 }),
    });
  });

  it('places a conflict before any progress at its file', () => {
    const model = card(
      { conflict: conflictOn(5) },
      { shownConflict: conflictOn(5), conflictPending: true },
    );
    expect(model).toMatchObject({
      state: 'conflict',
      filesDone: 5,
      bytesDone: 500,
      activeFileName: 'file-5.txt',
      conflict: conflictOn(5),
      conflictPending: true,
    });
    expect(statuses(model).slice(4, 7)).toEqual(['done', 'active', 'pending']);
  });

  it('keeps a paused copy at the conflict the engine waits on, answered or not shown', () => {
    const model = card({
      status: 'paused',
      conflict: conflictOn(5),
      telemetry: progress({ fileIndex: 3, bytesAccounted: 340, totalBytes: 1000 }),
    });
    expect(model).toMatchObject({
      state: 'paused',
      filesDone: 5,
      bytesDone: 500,
      activeFileName: 'file-5.txt',
    });
  });

  it('follows the progress while running', () => {
    const model = card({
      telemetry: progress({ fileIndex: 6, bytesAccounted: 640, totalBytes: 1000 }),
    });
    expect(model).toMatchObject({
      filesDone: 6,
      bytesDone: 640,
      totalBytes: 1000,
      totalFiles: 4,
      activeFileName: 'file-6.txt',
      percent: 42,
      remainingSecs: 12,
      speedMbps: 3.5,
      avgSpeedMbps: 2.5,
      destination: '/media/usb',
    });
  });

  it('takes totals from the plan before any progress', () => {
    expect(card({})).toMatchObject({
      filesDone: 0,
      bytesDone: 0,
      totalBytes: 1000,
      totalFiles: 10,
    });
  });

  it('makes rows only for the slice a view draws of a long plan', () => {
    const plan = plannedFiles(50_000);
    const model = card({ fileList: plan, telemetry: progress({ fileIndex: 20_000 }) })!;
    expect(model.files.length).toBe(50_000);
    expect(model.files.slice(19_999, 20_002)).toEqual([
      { name: 'file-19999.txt', status: 'done' },
      { name: 'file-20000.txt', status: 'active' },
      { name: 'file-20001.txt', status: 'pending' },
    ]);
  });
});
