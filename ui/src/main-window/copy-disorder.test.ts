// The main window's copy when the engine's events and the commands' answers come in an untidy
// order: repeated end events, reports after the end, progress that goes back, a refusal ahead of
// its error event, a conflict answered while its copy is being cancelled, and a queued copy that
// is refused at once. Each case checks what the user is shown (status, figures, sounds, toasts)
// and what is recorded in the history, through the real models on a fake host.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startCopyModels } from '../../tests/support/copy-models';
import { installFakeHost, Refused } from '../../tests/support/fake-host';
import {
  cancelled,
  complete,
  conflictOn,
  failure,
  plannedFiles,
  progress,
  started,
} from '../transfer/transfer-fixtures';
import { buildTransferCardModel } from '../transfer/transfer-card-model';
import { CANCELLED_REFUSAL } from '../transfer/transfer-session';

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

interface CopyCall {
  args: Record<string, unknown>;
  answer(value: unknown): void;
  refuse(text: string): void;
  settled: boolean;
}

/** The main window's models on a fake host whose copy_files answers when the test says. */
function setup() {
  const copyCalls: CopyCall[] = [];
  const fake = installFakeHost('main', {
    copy_files: (args: Record<string, unknown>) =>
      new Promise((resolve, reject) => {
        const call: CopyCall = {
          args,
          settled: false,
          answer: (value) => ((call.settled = true), resolve(value)),
          refuse: (text) => ((call.settled = true), reject(text)),
        };
        copyCalls.push(call);
      }),
    append_transfer_history: null,
    update_tray_tooltip: null,
    set_keep_awake: null,
    resolve_conflict: null,
    cancel_transfer: null,
    get_settings: {},
  });
  const { conflicts, orchestrator, watch, sounds, toasts } = startCopyModels(fake.host.invoke);
  const argsOf = (command: string) =>
    fake.host.invoke.mock.calls
      .filter(([name]) => name === command)
      .map(([, args]) => args as Record<string, unknown>);
  const records = () =>
    argsOf('append_transfer_history').map(({ entry, nativeTransferId }) => {
      const { outcome, destination } = entry as Record<string, unknown>;
      return { outcome, destination, nativeTransferId };
    });
  const copyTo = (destination: string, files = ['/home/ana/docs']) =>
    orchestrator.copyTo(destination, files, { symlinkMode: false, privacyGuard: false });
  /** The oldest copy_files still waiting for its answer. */
  const waitingCopy = () => copyCalls.find((call) => !call.settled)!;
  return {
    fake,
    conflicts,
    watch,
    sounds,
    toasts,
    copyCalls,
    waitingCopy,
    argsOf,
    records,
    copyTo,
  };
}

type Fixture = ReturnType<typeof setup>;
type Step = (t: Fixture) => void;

const event =
  (name: string, payload: unknown): Step =>
  (t) =>
    t.fake.raise(name, payload);
const answerCopy: Step = (t) => t.waitingCopy().answer(null);
const refuseCopy =
  (text: string): Step =>
  (t) =>
    t.waitingCopy().refuse(text);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('engine events out of the usual order', () => {
  const readError = failure();

  it.each<
    [
      string,
      Step[],
      {
        status: string;
        percent: number | null;
        ends: string[];
        toasts: string[];
        outcomes: string[];
        tooltip: string;
      },
    ]
  >([
    [
      'the end event twice',
      [event('transfer-complete', complete()), event('transfer-complete', complete()), answerCopy],
      {
        status: 'complete',
        percent: 100,
        ends: ['success'],
        toasts: ['Copy complete'],
        outcomes: ['copied'],
        tooltip: 'Fenk — Transfer complete',
      },
    ],
    [
      'a progress report after the end',
      [event('transfer-complete', complete()), event('transfer-progress', progress()), answerCopy],
      {
        status: 'complete',
        percent: 100,
        ends: ['success'],
        toasts: ['Copy complete'],
        outcomes: ['copied'],
        tooltip: 'Fenk — Transfer complete',
      },
    ],
    [
      'the error event twice, the refusal between them',
      [
        event('transfer-error', readError),
        refuseCopy(readError.error),
        event('transfer-error', readError),
      ],
      {
        status: 'error',
        percent: 25,
        ends: ['error'],
        toasts: ['A file is in use'],
        outcomes: ['error'],
        tooltip: 'Fenk — Ready',
      },
    ],
    [
      "the cancel's refusal ahead of its details, then the details twice",
      [
        refuseCopy(CANCELLED_REFUSAL),
        event('transfer-cancelled', cancelled()),
        event('transfer-cancelled', cancelled()),
      ],
      {
        status: 'cancelled',
        percent: 25,
        ends: [],
        toasts: ['Copy cancelled', 'Copy cancelled'],
        outcomes: ['cancelled'],
        tooltip: 'Fenk — Ready',
      },
    ],
  ])('%s: told once, recorded once', async (_name, steps, expected) => {
    const t = setup();
    t.copyTo('/media/usb');
    t.fake.raise('transfer-started', started());
    t.fake.raise('transfer-progress', progress({ fileIndex: 1, bytesAccounted: 100 }));
    for (const step of steps) {
      step(t);
      await settle();
    }
    const view = t.watch.getView();
    expect(view.session.status).toBe(expected.status);
    expect(view.snapshot.percent).toBe(expected.percent);
    expect(t.sounds.filter((sound) => ['success', 'error'].includes(sound))).toEqual(expected.ends);
    expect(t.toasts).toEqual(expected.toasts);
    expect(t.records().map((record) => record.outcome)).toEqual(expected.outcomes);
    expect(t.argsOf('update_tray_tooltip').at(-1)).toEqual({ text: expected.tooltip });
  });

  it('follows progress that goes back while a file is tried again, within bounds', () => {
    const t = setup();
    t.copyTo('/media/usb');
    t.fake.raise('transfer-started', started({ files: plannedFiles(4) }));
    const report = (bytes: number, secs: number) =>
      progress({
        fileIndex: 2,
        bytesCopied: bytes,
        bytesAccounted: bytes,
        activeElapsedSecs: secs,
      });
    t.fake.raise('transfer-progress', report(280, 2));
    t.fake.raise('transfer-progress', report(200, 3));

    const { figures, activity } = t.watch.getView();
    expect(figures.overallPercent).toBe(50);
    expect(activity.active).toMatchObject({ fileId: '2', status: 'copying', percent: 0 });
    // The bytes written again are no new speed: the graph keeps the one sample.
    expect(activity.samples).toHaveLength(1);
  });
});

describe('a conflict and a cancel at once', () => {
  it('shows nothing of a conflict whose answer came too late for its cancelled copy', async () => {
    const t = setup();
    t.copyTo('/media/usb');
    t.fake.raise('transfer-started', started());
    t.fake.raise('transfer-conflict', conflictOn(1));
    expect(t.watch.getView().snapshot.status).toBe('conflict');

    t.fake.answers.resolve_conflict = () => new Refused('There is no pending conflict');
    t.conflicts.answer('skip', true);
    t.fake.raise('transfer-cancelled', cancelled());
    await settle();

    const view = t.watch.getView();
    expect(view.snapshot.status).toBe('cancelled');
    expect(view.conflict).toMatchObject({ shown: null, waiting: false, skipped: 0 });
    expect(t.sounds.filter((sound) => sound === 'warning')).toHaveLength(1);
    expect(t.records().map((record) => record.outcome)).toEqual(['cancelled']);
  });
});

describe('a queue whose next copy is refused at once', () => {
  it('records each copy once, under its own destination and engine id, and goes on with the queue', async () => {
    const t = setup();
    t.copyTo('/media/usb');
    t.fake.raise('transfer-started', started({ transferId: '7' }));
    t.copyTo('/media/gone', ['/home/ana/two']);
    t.copyTo('/media/next', ['/home/ana/three']);

    t.fake.raise('transfer-complete', complete());
    answerCopy(t);
    await settle();
    refuseCopy('Cannot create destination: No such file or directory (os error 2)')(t);
    await settle();

    expect(t.copyCalls.map((call) => call.args.destination)).toEqual([
      '/media/usb',
      '/media/gone',
      '/media/next',
    ]);
    // The refused copy never started in the engine, so it has no engine id of its own; the
    // native side looks up a copy's failed files and Verified Delivery mark by that id.
    expect(t.records()).toEqual([
      { outcome: 'copied', destination: '/media/usb', nativeTransferId: '7' },
      { outcome: 'error', destination: '/media/gone', nativeTransferId: null },
    ]);
    const view = t.watch.getView();
    expect(view.snapshot).toMatchObject({
      copyKey: 3,
      status: 'running',
      destination: '/media/next',
    });
    expect(t.sounds.filter((sound) => ['copy', 'success', 'error'].includes(sound))).toEqual([
      'copy',
      'success',
      'copy',
      'error',
      'copy',
    ]);

    // The third copy is announced: its own id goes with its record.
    t.fake.raise('transfer-started', started({ transferId: '9' }));
    t.fake.raise('transfer-error', failure());
    refuseCopy(failure().error)(t);
    await settle();
    expect(t.records().at(-1)).toEqual({
      outcome: 'error',
      destination: '/media/next',
      nativeTransferId: '9',
    });
  });
});

describe('a failure before the engine announced its plan', () => {
  it.each<[string, Step[], { filesDone: number; totalFiles: number }]>([
    [
      'a source missing while planning: nothing was copied',
      [
        event(
          'transfer-error',
          failure({ file: 'missing', error: 'Source not found', fileIndex: 3 }),
        ),
        refuseCopy('missing: source not found'),
      ],
      { filesDone: 0, totalFiles: 0 },
    ],
    [
      'a file failing after the plan: the files before it were copied',
      [
        event('transfer-started', started({ files: plannedFiles(4) })),
        event('transfer-error', failure({ fileIndex: 2 })),
        refuseCopy(failure().error),
      ],
      { filesDone: 2, totalFiles: 4 },
    ],
  ])('%s', async (_name, steps, expected) => {
    const t = setup();
    t.copyTo('/media/usb', ['/home/ana/docs', '/home/ana/missing']);
    for (const step of steps) {
      step(t);
      await settle();
    }
    const { session, figures } = t.watch.getView();
    // What the card says: "{filesDone} files finished before it stopped and stay in usb."
    const card = buildTransferCardModel({
      session,
      lastDestination: '/media/usb',
      overallPercent: figures.overallPercent,
      timeLeftSecs: figures.timeLeftSecs,
      displayedSpeedMbps: figures.displayedSpeedMbps,
      averageSpeedMbps: figures.averageSpeedMbps,
      shownConflict: null,
      conflictPending: false,
      skipped: 0,
      outcomes: [],
      operation: 'copy',
    });
    expect(card).toMatchObject({ state: 'error', ...expected });
    const [append] = t.argsOf('append_transfer_history');
    expect(append?.entry).toMatchObject({
      outcome: 'error',
      totalFiles: expected.totalFiles,
      filesCopied: expected.filesDone,
    });
  });
});
