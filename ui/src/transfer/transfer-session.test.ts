import { describe, expect, it } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import { hostTransferBridge } from './transfer-bridge';
import {
  cancelled,
  complete,
  conflictOn,
  failure,
  plannedFiles,
  progress,
  started,
} from './transfer-fixtures';
import { createTransferSession, type TransferSessionState } from './transfer-session';

/** A command answer the test releases when it wants. */
function deferred() {
  let resolve!: (value: unknown) => void;
  let reject!: (refusal: unknown) => void;
  const promise = new Promise<unknown>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets the answer's handlers run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A hosted session whose copy_files answers come from `answers`, one per start. */
function hostedSession(extra: Record<string, unknown> = {}) {
  const answers: ReturnType<typeof deferred>[] = [];
  const fake = installFakeHost('main', {
    copy_files: () => {
      const answer = deferred();
      answers.push(answer);
      return answer.promise;
    },
    pause_transfer: null,
    resume_transfer: null,
    cancel_transfer: null,
    resolve_conflict: null,
    ...extra,
  });
  const session = createTransferSession(hostTransferBridge);
  return { fake, session, answers };
}

type Step = ['event', string, unknown] | ['answer', null] | ['refuse', unknown];

async function play(steps: Step[]) {
  const { fake, session, answers } = hostedSession();
  const done = session.startTransfer(['/home/u/docs'], '/media/usb');
  for (const step of steps) {
    if (step[0] === 'event') fake.raise(step[1], step[2]);
    else if (step[0] === 'answer') answers[0]!.resolve(null);
    else answers[0]!.reject(step[1]);
    await settle();
  }
  await done;
  return session.getState();
}

describe('a copy followed through the engine events', () => {
  const readError = failure();
  const gpsError = failure({
    error:
      'GPS could not be removed from this photo (bad EXIF), so it was not copied. Turn off GPS removal to copy it unchanged.',
    kind: 'gps',
  });
  const sourceNotFound = failure({ file: 'gone', error: 'Source not found', fileIndex: 0 });

  it.each<[string, Step[], Partial<TransferSessionState>]>([
    [
      'completes',
      [
        ['event', 'transfer-started', started()],
        ['event', 'transfer-progress', progress()],
        ['event', 'transfer-complete', complete()],
        ['answer', null],
      ],
      { status: 'complete', result: complete(), error: null, elapsedSecs: 3.5 },
    ],
    [
      'fails on a file, the refusal after the error event',
      [
        ['event', 'transfer-started', started()],
        ['event', 'transfer-error', readError],
        ['refuse', readError.error],
      ],
      { status: 'error', error: readError },
    ],
    [
      'fails on a file, the refusal before the error event',
      [
        ['event', 'transfer-started', started()],
        ['refuse', readError.error],
        ['event', 'transfer-error', readError],
      ],
      { status: 'error', error: readError },
    ],
    [
      'fails on a photo, keeping the Privacy Guard kind',
      [
        ['event', 'transfer-started', started()],
        ['event', 'transfer-error', gpsError],
        ['refuse', gpsError.error],
      ],
      { status: 'error', error: gpsError },
    ],
    [
      'misses a source while planning',
      [
        ['event', 'transfer-error', sourceNotFound],
        ['refuse', 'gone: source not found'],
      ],
      { status: 'error', error: sourceNotFound },
    ],
    [
      'is refused before it starts',
      [
        [
          'refuse',
          'Verified Delivery requires a local destination drive formatted as ext4, XFS, Btrfs, F2FS or NTFS',
        ],
      ],
      {
        status: 'error',
        error: {
          file: '',
          error:
            'Verified Delivery requires a local destination drive formatted as ext4, XFS, Btrfs, F2FS or NTFS',
          fileIndex: -1,
        },
      },
    ],
    [
      'is refused with a value that is not text',
      [['refuse', 42]],
      { status: 'error', error: { file: '', error: '42', fileIndex: -1 } },
    ],
    [
      'is cancelled while copying, the refusal after the cancelled event',
      [
        ['event', 'transfer-started', started()],
        ['event', 'transfer-progress', progress()],
        ['event', 'transfer-cancelled', cancelled()],
        ['refuse', 'Transfer cancelled'],
      ],
      { status: 'cancelled', cancelledInfo: cancelled(), error: null },
    ],
    [
      'is cancelled while copying, the refusal before the cancelled event',
      [
        ['event', 'transfer-started', started()],
        ['refuse', 'Transfer cancelled'],
        ['event', 'transfer-cancelled', cancelled()],
      ],
      { status: 'cancelled', cancelledInfo: cancelled() },
    ],
    [
      'is cancelled while still being set up',
      [['refuse', 'Transfer cancelled']],
      { status: 'cancelled', cancelledInfo: null, error: null },
    ],
    [
      'is refused with "cancelled" after an error event',
      [
        ['event', 'transfer-error', readError],
        ['refuse', 'Transfer cancelled'],
      ],
      { status: 'cancelled', error: readError },
    ],
    [
      'fails on a file whose path holds the word "cancelled"',
      [
        [
          'event',
          'transfer-error',
          {
            file: '/home/ana/cancelled/a.txt',
            error: 'Cannot read /home/ana/cancelled/a.txt: Permission denied (os error 5)',
            fileIndex: 0,
          },
        ],
        ['refuse', 'Cannot read /home/ana/cancelled/a.txt: Permission denied (os error 5)'],
      ],
      {
        status: 'error',
        error: {
          file: '/home/ana/cancelled/a.txt',
          error: 'Cannot read /home/ana/cancelled/a.txt: Permission denied (os error 5)',
          fileIndex: 0,
        },
      },
    ],
    [
      'is refused with a text that only mentions a cancel',
      [['refuse', 'Cannot create destination: /mnt/cancelled (os error 5)']],
      {
        status: 'error',
        error: {
          file: '',
          error: 'Cannot create destination: /mnt/cancelled (os error 5)',
          fileIndex: -1,
        },
      },
    ],
  ])('%s', async (_name, steps, expected) => {
    expect(await play(steps)).toMatchObject(expected);
  });

  it('starts with a clean state, replacing the previous copy', async () => {
    const { fake, session, answers } = hostedSession();
    void session.startTransfer(['/a'], '/b');
    fake.raise('transfer-started', started({ workflowDestination: '/srv/flow' }));
    fake.raise('transfer-progress', progress());
    fake.raise('transfer-conflict', conflictOn(2));
    fake.raise('transfer-error', failure());
    answers[0]!.reject(failure().error);
    await settle();

    void session.startTransfer(['/c'], '/d');
    expect(session.getState()).toEqual({
      status: 'running',
      telemetry: null,
      error: null,
      result: null,
      fileList: [],
      skippedSystemFiles: null,
      completionMode: null,
      workflowDestination: null,
      cancelledInfo: null,
      conflict: null,
      elapsedSecs: 0,
    });
    // The earlier copy's transfer-error is not this copy's failure.
    answers[1]!.reject('No valid files to transfer');
    await settle();
    expect(session.getState().error).toEqual({
      file: '',
      error: 'No valid files to transfer',
      fileIndex: -1,
    });
  });

  it('drops the answer of a copy when the next one started at its end event', async () => {
    const { fake, session, answers } = hostedSession();
    const first = session.startTransfer(['/a'], '/b');
    fake.raise('transfer-started', started());
    fake.raise('transfer-error', failure());
    // The main window takes the next queued batch as soon as the status is "error".
    const second = session.startTransfer(['/c'], '/d');
    fake.raise('transfer-started', started({ transferId: '8' }));
    answers[0]!.reject(failure().error);
    await first;
    expect(session.getState()).toMatchObject({ status: 'running', error: null });

    answers[1]!.resolve(null);
    await second;
    expect(session.getState().status).toBe('running');
  });

  it('drops the answer of a copy the user dismissed', async () => {
    const { fake, session, answers } = hostedSession();
    const done = session.startTransfer(['/a'], '/b');
    fake.raise('transfer-cancelled', cancelled());
    session.reset();
    answers[0]!.reject('Transfer cancelled');
    await done;
    expect(session.getState().status).toBe('idle');
  });

  it('sends copy_files with the defaults, and the optional keys only when set', async () => {
    const { fake, session, answers } = hostedSession();
    void session.startTransfer(['/a'], '/b');
    void session.startTransfer(['/a'], '/b', {
      symlinkMode: true,
      privacyGuard: true,
      retryBatchId: 'retry-4-1',
      verifiedDelivery: false,
      workflowId: '',
    });
    void session.startTransfer(['/a'], '/b', { verifiedDelivery: true, workflowId: '17-0' });
    expect(fake.host.invoke.mock.calls.map(([, args]) => args)).toEqual([
      {
        sources: ['/a'],
        destination: '/b',
        symlinkMode: false,
        privacyGuard: false,
        retryBatchId: null,
      },
      {
        sources: ['/a'],
        destination: '/b',
        symlinkMode: true,
        privacyGuard: true,
        retryBatchId: 'retry-4-1',
      },
      {
        sources: ['/a'],
        destination: '/b',
        symlinkMode: false,
        privacyGuard: false,
        retryBatchId: null,
        verifiedDelivery: true,
        workflowId: '17-0',
      },
    ]);
    for (const answer of answers) answer.resolve(null);
  });
});

describe('transfer-started', () => {
  it.each<[string, unknown, number | null]>([
    ['a count', 4, 4],
    ['zero', 0, 0],
    ['null', null, null],
    ['a negative number', -1, null],
    ['not a number', NaN, null],
    ['a text', '4', null],
  ])('stores skippedSystemFiles given %s', (_name, value, expected) => {
    const { fake, session } = hostedSession();
    fake.raise('transfer-started', { ...started(), skippedSystemFiles: value });
    expect(session.getState().skippedSystemFiles).toBe(expected);
  });

  it.each<[string, unknown, string | null]>([
    ['verified', 'verified', 'verified'],
    ['empty', '', null],
    ['absent', undefined, null],
  ])('stores completionMode %s', (_name, value, expected) => {
    const { fake, session } = hostedSession();
    fake.raise('transfer-started', { ...started(), completionMode: value });
    expect(session.getState().completionMode).toBe(expected);
  });

  it('stores the plan and the workflow destination, null without one', () => {
    const { fake, session } = hostedSession();
    fake.raise('transfer-started', started({ files: plannedFiles(2) }));
    expect(session.getState()).toMatchObject({
      fileList: plannedFiles(2),
      workflowDestination: null,
    });
    fake.raise('transfer-started', started({ workflowDestination: '/srv/flow' }));
    expect(session.getState().workflowDestination).toBe('/srv/flow');
  });
});

describe('elapsed time', () => {
  it('is 0 before progress, then the active time, then the completed copy time', () => {
    const { fake, session } = hostedSession();
    void session.startTransfer(['/a'], '/b');
    expect(session.getState().elapsedSecs).toBe(0);
    fake.raise('transfer-progress', progress({ activeElapsedSecs: 2.25 }));
    expect(session.getState().elapsedSecs).toBe(2.25);
    fake.raise('transfer-complete', complete({ elapsedSecs: 4.1 }));
    expect(session.getState().elapsedSecs).toBe(4.1);
  });
});

describe('conflicts', () => {
  it.each([
    ['a progress', 'transfer-progress', progress()],
    ['completion', 'transfer-complete', complete()],
    ['a failure', 'transfer-error', failure()],
    ['a cancel', 'transfer-cancelled', cancelled()],
  ])('are cleared by %s', (_name, event, payload) => {
    const { fake, session } = hostedSession();
    fake.raise('transfer-conflict', conflictOn(1));
    expect(session.getState()).toMatchObject({ conflict: conflictOn(1), status: 'idle' });
    fake.raise(event, payload);
    expect(session.getState().conflict).toBeNull();
  });

  it('answers with the three keys and keeps the conflict until the engine moves on', async () => {
    const { fake, session } = hostedSession();
    fake.raise('transfer-conflict', conflictOn(1));
    await session.resolveConflict('7', '2', 'keep_both');
    expect(fake.host.invoke).toHaveBeenCalledWith('resolve_conflict', {
      transferId: '7',
      conflictToken: '2',
      action: 'keep_both',
    });
    expect(session.getState().conflict).toEqual(conflictOn(1));
  });

  it('passes a refused answer to its caller, the conflict unchanged', async () => {
    const { fake, session } = hostedSession({
      resolve_conflict: () => Promise.reject('Conflict has already been answered'),
    });
    fake.raise('transfer-conflict', conflictOn(1));
    await expect(session.resolveConflict('7', '2', 'skip')).rejects.toBe(
      'Conflict has already been answered',
    );
    expect(session.getState().conflict).toEqual(conflictOn(1));
  });
});

describe('pause and resume', () => {
  it('move the status only once the command has answered', async () => {
    const pause = deferred();
    const { session } = hostedSession({ pause_transfer: () => pause.promise });
    void session.startTransfer(['/a'], '/b');
    const pausing = session.pauseTransfer();
    expect(session.getState().status).toBe('running');
    pause.resolve(null);
    await pausing;
    expect(session.getState().status).toBe('paused');
    await session.resumeTransfer();
    expect(session.getState().status).toBe('running');
  });

  it('end in the state of the last answer when pressed quickly', async () => {
    const pause = deferred();
    const resume = deferred();
    const { session } = hostedSession({
      pause_transfer: () => pause.promise,
      resume_transfer: () => resume.promise,
    });
    void session.startTransfer(['/a'], '/b');
    const pausing = session.pauseTransfer();
    const resuming = session.resumeTransfer();
    pause.resolve(null);
    await pausing;
    resume.resolve(null);
    await resuming;
    expect(session.getState().status).toBe('running');
  });

  it.each([
    ['paused', ['pause']],
    ['complete', ['complete']],
    ['idle', []],
  ])('pause while %s sends the command and leaves the status', async (status, before) => {
    const { fake, session } = hostedSession();
    if (before.length) void session.startTransfer(['/a'], '/b');
    if (before.includes('pause')) await session.pauseTransfer();
    if (before.includes('complete')) fake.raise('transfer-complete', complete());
    await session.pauseTransfer();
    expect(fake.commands().at(-1)).toBe('pause_transfer');
    expect(session.getState().status).toBe(status);
  });

  it('a refused pause rejects and leaves the status, and is not asked again', async () => {
    const { fake, session } = hostedSession({ pause_transfer: () => Promise.reject('no copy') });
    void session.startTransfer(['/a'], '/b');
    await expect(session.pauseTransfer()).rejects.toBe('no copy');
    expect(session.getState().status).toBe('running');
    fake.raise('transfer-started', started());
    expect(fake.commands()).toEqual(['copy_files', 'pause_transfer']);
  });

  it('a pause answered after the next copy started does not pause that copy', async () => {
    const pause = deferred();
    const { fake, session } = hostedSession({ pause_transfer: () => pause.promise });
    void session.startTransfer(['/a'], '/b');
    const pausing = session.pauseTransfer();
    fake.raise('transfer-complete', complete());
    void session.startTransfer(['/c'], '/d');
    pause.resolve(null);
    await pausing;
    expect(session.getState().status).toBe('running');
  });

  it('cancel sends its command only, and a refused cancel changes nothing', async () => {
    const { fake, session } = hostedSession({ cancel_transfer: () => Promise.reject('no copy') });
    void session.startTransfer(['/a'], '/b');
    await session.cancelTransfer();
    expect(fake.commands()).toEqual(['copy_files', 'cancel_transfer']);
    expect(session.getState().status).toBe('running');
  });
});

describe('pause and cancel while the copy waits for the engine', () => {
  // copy_files clears the engine's pause and cancel flags once it has the copy slot, which may
  // be a while after the call (the previous copy still ending) and always before the plan is
  // announced. A pause or cancel pressed in between must still reach the copy.
  function engineFlags() {
    const flags = { paused: false, cancelled: false };
    const { fake, session } = hostedSession({
      pause_transfer: () => ((flags.paused = true), null),
      resume_transfer: () => ((flags.paused = false), null),
      cancel_transfer: () => ((flags.cancelled = true), null),
    });
    const claim = () => Object.assign(flags, { paused: false, cancelled: false });
    return { flags, fake, session, claim };
  }

  type Control = 'pause' | 'resume' | 'cancel';

  it.each<[string, Control[], Control[], { paused: boolean; cancelled: boolean }]>([
    ['paused before the engine took the slot', ['pause'], [], { paused: true, cancelled: false }],
    ['paused and resumed before it', ['pause', 'resume'], [], { paused: false, cancelled: false }],
    ['cancelled before it', ['cancel'], [], { paused: false, cancelled: true }],
    ['paused while it plans', [], ['pause'], { paused: true, cancelled: false }],
    ['left alone', [], [], { paused: false, cancelled: false }],
  ])('%s: the engine holds what the user asked', async (_name, beforeClaim, afterClaim, held) => {
    const { flags, fake, session, claim } = engineFlags();
    void session.startTransfer(['/a'], '/b');
    const steer = (control: Control) =>
      control === 'pause'
        ? session.pauseTransfer()
        : control === 'resume'
          ? session.resumeTransfer()
          : session.cancelTransfer();
    for (const control of beforeClaim) await steer(control);
    claim();
    for (const control of afterClaim) await steer(control);
    fake.raise('transfer-started', started());
    await settle();
    expect(flags).toEqual(held);
    expect(session.getState().status).toBe(held.paused ? 'paused' : 'running');
  });

  it('pauses a copy whose pause was answered only after the plan was announced', async () => {
    const flags = { paused: false };
    const answer = deferred();
    const { fake, session } = hostedSession({
      pause_transfer: () => ((flags.paused = true), answer.promise),
    });
    void session.startTransfer(['/a'], '/b');
    const pausing = session.pauseTransfer();
    flags.paused = false;
    fake.raise('transfer-started', started());
    answer.resolve(null);
    await pausing;
    await settle();
    expect(flags.paused).toBe(true);
    expect(session.getState().status).toBe('paused');
  });

  it('asks nothing again for a copy that was not paused or cancelled, nor for the next copy', async () => {
    const { fake, session } = engineFlags();
    void session.startTransfer(['/a'], '/b');
    await session.cancelTransfer();
    fake.raise('transfer-cancelled', cancelled());
    void session.startTransfer(['/c'], '/d');
    fake.raise('transfer-started', started());
    await settle();
    expect(fake.commands()).toEqual(['copy_files', 'cancel_transfer', 'copy_files']);
  });
});

describe('reset', () => {
  it('returns to idle', () => {
    const { fake, session } = hostedSession();
    void session.startTransfer(['/a'], '/b');
    fake.raise('transfer-started', started());
    fake.raise('transfer-progress', progress());
    fake.raise('transfer-complete', complete());
    session.reset();
    expect(session.getState()).toMatchObject({
      status: 'idle',
      telemetry: null,
      result: null,
      fileList: [],
      elapsedSecs: 0,
    });
  });
});

describe('hosting', () => {
  it('outside the desktop window subscribes to nothing and sends no command', async () => {
    const session = createTransferSession(hostTransferBridge);
    await session.startTransfer(['/a'], '/b');
    await session.pauseTransfer();
    await session.cancelTransfer();
    expect(session.getState().status).toBe('idle');
  });

  it('stops listening when disposed', () => {
    const { fake, session } = hostedSession();
    session.dispose();
    fake.raise('transfer-complete', complete());
    expect(session.getState().status).toBe('idle');
  });

  it('tells its subscribers of every change', () => {
    const { fake, session } = hostedSession();
    const seen: string[] = [];
    const stop = session.subscribe(() => seen.push(session.getState().status));
    fake.raise('transfer-complete', complete());
    stop();
    fake.raise('transfer-cancelled', cancelled());
    expect(seen).toEqual(['complete']);
  });
});
