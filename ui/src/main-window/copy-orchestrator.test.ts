import { describe, expect, it, vi } from 'vitest';
import type { SoundName } from '../sounds/clips';
import type { ToastInput } from '../shell/toast-store';
import { createCopyQueue } from '../transfer/copy-queue';
import { transferFigures } from '../transfer/progress-figures';
import type { TransferBridge } from '../transfer/transfer-bridge';
import {
  cancelled,
  complete,
  conflictOn,
  failure,
  progress,
  started,
} from '../transfer/transfer-fixtures';
import { createTransferSession } from '../transfer/transfer-session';
import type { RetryBatch } from '../history/receipts-store';
import { createCopyOrchestrator, type CopyFacts } from './copy-orchestrator';
import { DEFAULT_SESSION_SETTINGS, type SessionSettings } from './session-settings';

/** A host that records commands, answers them from a table and raises engine events. */
function fakeHost(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const calls: [string, Record<string, unknown>][] = [];
  const bridge: TransferBridge = {
    isHosted: () => true,
    invoke: async (command, args = {}) => {
      calls.push([command, args]);
      const answer = answers[command];
      if (answer) return answer(args);
      // copy_files answers only when its copy ends: never, here.
      if (command === 'copy_files') return new Promise(() => {});
      return null;
    },
    listen: (event, handler) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler as (payload: unknown) => void);
      return () => void handlers.get(event)!.delete(handler as (payload: unknown) => void);
    },
  };
  return {
    bridge,
    calls,
    named: (command: string) => calls.filter(([name]) => name === command).map(([, a]) => a),
    raise: (event: string, payload: unknown) => {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
    },
  };
}

function setup(
  options: {
    staged?: string[];
    settings?: Partial<SessionSettings>;
    confirm?: boolean;
    answers?: Record<string, (args: Record<string, unknown>) => unknown>;
    dialog?: string | null;
    room?: ToastInput | null;
    retry?: RetryBatch[] | null;
  } = {},
) {
  const host = fakeHost(options.answers);
  const session = createTransferSession(host.bridge);
  const queue = createCopyQueue();
  let staged = [...(options.staged ?? [])];
  const toasts: ToastInput[] = [];
  const sounds: SoundName[] = [];
  const recents: string[] = [];
  const deps = {
    session,
    queue,
    staging: {
      // A path ending in "/" stands for a folder, whose size is not known.
      summary: () => ({
        valid: staged,
        knownBytes: staged.filter((path) => !path.endsWith('/')).length * 100,
        sizeComplete: staged.every((path) => !path.endsWith('/')),
      }),
      add: vi.fn(async (paths: readonly string[]) => void staged.push(...paths)),
      clear: vi.fn(() => void (staged = [])),
    },
    invoke: host.bridge.invoke,
    openDialog: vi.fn(async () => options.dialog ?? null),
    showToast: (toast: ToastInput) => void toasts.push(toast),
    playSound: (name: SoundName) => void sounds.push(name),
    confirm: vi.fn(() => options.confirm ?? false),
    closeWindow: vi.fn(),
    now: () => 1_700_000_000_000,
    pushRouteRecent: (path: string) => void recents.push(path),
    selectHome: vi.fn(),
    roomCheck: vi.fn(async () => options.room ?? null),
    prepareRetry: vi.fn(async () => options.retry ?? null),
  };
  const orchestrator = createCopyOrchestrator(deps);
  let settings = { ...DEFAULT_SESSION_SETTINGS, ...options.settings };
  let conflict: CopyFacts['conflict'] = { waiting: false, shown: null, skipped: 0 };

  /** What the main window's render does: hand the orchestrator the state it showed. */
  const render = () => {
    const state = session.getState();
    orchestrator.observe({
      session: state,
      copyKey: orchestrator.getState().copyKey,
      conflict,
      figures: transferFigures(state, conflict.shown !== null),
      activity: { outcomes: [], transferId: '7' },
      settings,
    });
  };
  const setConflict = (next: Partial<CopyFacts['conflict']>) => {
    conflict = { ...conflict, ...next };
  };
  /** The settings the next render hands over. */
  const setSettings = (next: Partial<SessionSettings>) => {
    settings = { ...settings, ...next };
  };
  return {
    ...host,
    deps,
    session,
    queue,
    orchestrator,
    toasts,
    sounds,
    recents,
    render,
    setConflict,
    setSettings,
    staged: () => staged,
  };
}

const home = { symlinkMode: false, privacyGuard: true };
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('copying from Home', () => {
  it('starts a copy of the staged files with the choices, and empties the list', () => {
    const t = setup({ staged: ['/home/ana/a.txt', '/home/ana/b.txt'] });
    t.render();
    t.orchestrator.copyTo('/media/usb', undefined, home);
    expect(t.named('copy_files')).toEqual([
      {
        sources: ['/home/ana/a.txt', '/home/ana/b.txt'],
        destination: '/media/usb',
        symlinkMode: false,
        privacyGuard: true,
        retryBatchId: null,
      },
    ]);
    expect(t.orchestrator.getState()).toMatchObject({
      copyKey: 1,
      lastDestination: '/media/usb',
      operation: 'copy',
    });
    expect(t.staged()).toEqual([]);
    expect(t.deps.selectHome).toHaveBeenCalled();
  });

  it('does nothing without files', () => {
    const t = setup();
    t.render();
    t.orchestrator.copyTo('/media/usb', undefined, home);
    expect(t.named('copy_files')).toEqual([]);
    expect(t.orchestrator.getState().copyKey).toBe(0);
  });

  it('queues while a copy runs, with the staged size only for staged files of known sizes', () => {
    const t = setup({ staged: ['/a'] });
    t.render();
    t.orchestrator.copyTo('/media/usb', undefined, home);
    t.render();
    t.deps.staging.add(['/b', '/c']);
    t.orchestrator.copyTo('/media/other', undefined, home);
    t.orchestrator.copyTo('/media/third', ['/d'], { symlinkMode: true, privacyGuard: false });
    t.deps.staging.add(['/e', '/Photos/']);
    t.orchestrator.copyTo('/media/fourth', undefined, home);
    expect(t.named('copy_files')).toHaveLength(1);
    expect(t.queue.getSnapshot().items).toMatchObject([
      { destination: '/media/other', selectionCount: 2, knownBytes: 200 },
      { destination: '/media/third', selectionCount: 1, knownBytes: null },
      { destination: '/media/fourth', selectionCount: 2, knownBytes: null },
    ]);
    expect(t.toasts.at(-1)).toEqual({
      title: 'Copy queued',
      description: 'It starts after the current copy.',
    });
    expect(t.sounds.filter((sound) => sound === 'notification')).toHaveLength(3);
    expect(t.staged()).toEqual([]);
  });
});

describe('the end of a copy', () => {
  it('records the finished copy, not the queued one it starts, and raises the receipts revision', async () => {
    const t = setup({ staged: ['/home/ana/a.txt'] });
    t.render();
    t.orchestrator.copyTo('/media/usb', undefined, home);
    t.render();
    t.orchestrator.copyTo('/media/next', ['/home/ana/next.txt'], home);
    t.raise('transfer-started', started());
    t.raise('transfer-progress', progress({ fileIndex: 3, bytesAccounted: 400, bytesCopied: 400 }));
    t.render();
    t.raise('transfer-complete', complete());
    t.render();

    // The queued batch started at once, with its own toast after the completion's.
    expect(t.named('copy_files').map((args) => args.destination)).toEqual([
      '/media/usb',
      '/media/next',
    ]);
    expect(t.toasts.map((toast) => toast.title)).toEqual([
      'Copy queued',
      'Queued copy started',
      'Copy complete',
    ]);
    expect(t.toasts.at(-1)?.description).toBe('4 files copied.');

    const [append] = t.named('append_transfer_history');
    const entry = append?.entry as Record<string, unknown>;
    expect(entry).toMatchObject({
      id: 1_700_000_000_000,
      timestamp: 1_700_000_000,
      sources: ['/home/ana/a.txt'],
      destination: '/media/usb',
      totalFiles: 4,
      filesCopied: 4,
      totalBytes: 400,
      privacyGuardEnabled: true,
      outcome: 'copied',
      receipt: { transferId: '1700000000000', destination: '/media/usb', options: home },
    });
    expect(append?.nativeTransferId).toBe('7');
    expect(t.recents).toEqual(['/media/usb']);
    await flush();
    expect(t.orchestrator.getState().receiptsRevision).toBe(1);

    t.render();
    expect(t.named('append_transfer_history')).toHaveLength(1);
  });

  it('counts skipped conflicts in the toast, and says so when nothing was copied', () => {
    const t = setup({ staged: ['/a'] });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.raise(
      'transfer-started',
      started({ files: [0, 1, 2].map((index) => ({ name: `f${index}`, size: 1, index })) }),
    );
    t.setConflict({ skipped: 3 });
    t.raise('transfer-complete', complete({ totalFiles: 3 }));
    t.render();
    expect(t.toasts.at(-1)).toEqual({ title: 'No files copied', description: '3 files skipped.' });
    expect(t.sounds).toContain('success');
    expect(t.named('append_transfer_history')[0]?.entry).toMatchObject({
      filesCopied: 0,
      filesSkipped: 3,
    });
  });

  it('explains a failure, plays the error sound and records it', () => {
    const t = setup({ staged: ['/a'] });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    t.raise('transfer-started', started());
    t.raise('transfer-error', failure());
    t.render();
    expect(t.sounds.at(-1)).toBe('error');
    expect(t.toasts.at(-1)).toMatchObject({ title: 'A file is in use', variant: 'destructive' });
    expect(t.named('append_transfer_history')[0]?.entry).toMatchObject({
      outcome: 'error',
      filesErrored: 1,
      errorMessage: failure().error,
    });
  });

  it('tells of a cancellation at once and records it when its details arrive', async () => {
    let refuse: (reason: string) => void = () => {};
    const t = setup({
      staged: ['/a'],
      answers: { copy_files: () => new Promise((_, reject) => (refuse = reject)) },
    });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    t.raise('transfer-started', started());
    refuse('Transfer cancelled');
    await flush();
    t.render();
    expect(t.toasts.at(-1)).toEqual({
      title: 'Copy cancelled',
      description: 'Copy was cancelled.',
    });
    expect(t.named('append_transfer_history')).toEqual([]);

    t.raise('transfer-cancelled', cancelled({ partialFileCleaned: '/d/docs/file-1.txt' }));
    t.render();
    expect(t.toasts.at(-1)).toEqual({
      title: 'Copy cancelled',
      description: 'Stopped after 1 of 4 files. Removed the unfinished "/d/docs/file-1.txt".',
    });
    expect(t.named('append_transfer_history')[0]?.entry).toMatchObject({
      outcome: 'cancelled',
      totalBytes: 150,
    });
  });

  it.each([
    ['shutdown', true, [{ action: 'shutdown' }]],
    ['shutdown', false, []],
    ['sleep', true, [{ action: 'sleep' }]],
    ['nothing', true, []],
  ])('asks before the completion action %s (answered %s)', (action, answer, runs) => {
    const t = setup({ staged: ['/a'], settings: { completionAction: action }, confirm: answer });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.raise('transfer-complete', complete());
    t.render();
    expect(t.named('run_completion_action')).toEqual(runs);
    if (action === 'shutdown') {
      expect(t.deps.confirm).toHaveBeenCalledWith(
        'Copy complete. Fenk is set to shut down the computer.\n\nProceed?',
      );
    }
  });

  it('hides the window for the completion action "close"', () => {
    const t = setup({ staged: ['/a'], settings: { completionAction: 'close' } });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.raise('transfer-complete', complete());
    t.render();
    expect(t.deps.closeWindow).toHaveBeenCalledTimes(1);
  });
});

/** The arguments of set_keep_awake calls, in order. */
const keepAwakeCalls = (...enabled: boolean[]) => enabled.map((on) => ({ enabled: on }));

describe('around a running copy', () => {
  it('requests keep-awake for each copy of a queue and releases it between them', () => {
    const t = setup({ staged: ['/a'], settings: { keepAwake: true } });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    t.orchestrator.copyTo('/e', ['/b'], home);
    t.raise('transfer-complete', complete());
    t.render();
    t.render();
    expect(t.named('set_keep_awake')).toEqual(keepAwakeCalls(true, false, true));
    t.orchestrator.keepAwakeSettingRead(false);
    expect(t.named('set_keep_awake').at(-1)).toEqual({ enabled: false });
  });

  it('keeps the PC awake for a copy that goes on while the window is drawn anew', () => {
    // A view that recovers from a render error is mounted again: its unmount released the
    // request, and until the settings are read again it holds the page's defaults.
    const t = setup({ staged: ['/a'], settings: { keepAwake: true } });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    t.orchestrator.dispose();
    t.setSettings({ keepAwake: false });
    t.render();
    t.setSettings({ keepAwake: true });
    t.render();
    t.render();
    expect(t.named('set_keep_awake')).toEqual(keepAwakeCalls(true, false, true));
    t.raise('transfer-complete', complete());
    t.render();
    expect(t.named('set_keep_awake').at(-1)).toEqual({ enabled: false });
  });

  it('updates the tray tooltip only when its text changes', async () => {
    const t = setup({ staged: ['/a'] });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    t.raise('transfer-progress', progress({ percent: 42.4, speedMbps: 12.34 }));
    t.render();
    t.render();
    t.orchestrator.pause();
    await flush();
    t.render();
    expect(t.named('update_tray_tooltip').map((args) => args.text)).toEqual([
      'Fenk — Ready',
      'Transferring 42% — 12.3 MB/s',
      'Transferring 42% — Paused',
    ]);
  });

  it('plays the copy sound once per copy and the warning once per conflict', async () => {
    const t = setup({ staged: ['/a'] });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    t.render();
    t.orchestrator.pause();
    await flush();
    t.render();
    t.orchestrator.resume();
    await flush();
    t.render();
    t.raise('transfer-conflict', conflictOn(1));
    t.setConflict({ waiting: true, shown: conflictOn(1) });
    t.render();
    t.render();
    expect(t.sounds).toEqual(['copy', 'pause', 'resume', 'warning']);
  });

  it('plays nothing while notification sounds are off', () => {
    const t = setup({ staged: ['/a'], settings: { notificationSounds: false } });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    t.raise('transfer-complete', complete());
    t.render();
    expect(t.sounds).toEqual([]);
  });
});

describe('the card and folder roads', () => {
  it('runs the whole last copy again on Retry, without its retry batch', () => {
    const t = setup({ staged: ['/a'] });
    t.render();
    t.orchestrator.copyTo('/d', undefined, { symlinkMode: true, privacyGuard: false });
    t.raise('transfer-error', failure());
    t.render();
    t.orchestrator.retry();
    expect(t.named('copy_files').at(-1)).toEqual({
      sources: ['/a'],
      destination: '/d',
      symlinkMode: true,
      privacyGuard: false,
      retryBatchId: null,
    });
    expect(t.orchestrator.getState()).toMatchObject({ copyKey: 2, operation: 'link' });
  });

  it('stages the last sources and clears the card for another destination', () => {
    const t = setup({ staged: ['/a'] });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.raise('transfer-complete', complete());
    t.render();
    t.orchestrator.copyElsewhere();
    expect(t.staged()).toEqual(['/a']);
    expect(t.named('end_vt_authorization')).toHaveLength(1);
    expect(t.session.getState().status).toBe('idle');
  });

  it.each([
    [
      'an ActionError',
      { kind: 'missing_destination', message: "/gone can't be reached." },
      "/gone can't be reached.",
    ],
    ['a bare text', 'failed', '/gone'],
  ])('names the folder that cannot be opened, refused with %s', async (_name, refusal, text) => {
    const t = setup({
      answers: {
        open_destination_folder: () => Promise.reject(refusal),
      },
    });
    await t.orchestrator.openPath('/gone');
    expect(t.toasts).toEqual([{ title: "Can't open folder", description: text }]);
    expect(t.sounds).toEqual(['notification']);
  });

  it('opens the chosen folder when nothing is staged', async () => {
    const t = setup({ dialog: '/media/usb' });
    await t.orchestrator.pickDestination(home);
    expect(t.deps.openDialog).toHaveBeenCalledWith({
      title: 'Choose destination folder',
      directory: true,
      multiple: false,
    });
    expect(t.named('open_destination_folder')).toEqual([{ path: '/media/usb' }]);
  });

  it('keeps the files staged when the chosen folder lacks room', async () => {
    const room = { title: 'Needs 1.00 GB more', description: 'x' };
    const t = setup({ staged: ['/a'], dialog: '/media/usb', room });
    await t.orchestrator.pickDestination(home);
    expect(t.deps.roomCheck).toHaveBeenCalledWith('/media/usb', 100);
    expect(t.toasts).toEqual([room]);
    expect(t.named('copy_files')).toEqual([]);
    expect(t.staged()).toEqual(['/a']);
  });

  it('queues the staged files to a chosen folder with room while a copy runs', async () => {
    const t = setup({ staged: ['/x'], dialog: '/media/usb' });
    t.render();
    t.orchestrator.copyTo('/d', undefined, home);
    t.render();
    await t.deps.staging.add(['/a']);
    await t.orchestrator.pickDestination(home);
    expect(t.queue.getSnapshot().items).toMatchObject([{ destination: '/media/usb' }]);
    expect(t.staged()).toEqual([]);
  });
});

describe('retrying the failed files of a receipt', () => {
  const batch = (id: string, sources: string[], destination = '/media/usb'): RetryBatch => ({
    sources,
    destination,
    options: { symlinkMode: false, privacyGuard: false, retryBatchId: id },
  });

  it('starts the first batch at once, queues the others and marks the receipt until the copy ends', async () => {
    const t = setup({
      retry: [batch('retry-5-1', ['/a/x', '/a/y']), batch('retry-5-2', ['/b/z'], '/media/other')],
    });
    t.render();
    await t.orchestrator.retryFailed('5', '/media/usb', true);
    expect(t.deps.prepareRetry).toHaveBeenCalledWith('5', '/media/usb', true);
    expect(t.named('copy_files')).toEqual([
      {
        sources: ['/a/x', '/a/y'],
        destination: '/media/usb',
        symlinkMode: false,
        privacyGuard: false,
        retryBatchId: 'retry-5-1',
      },
    ]);
    expect(t.queue.getSnapshot().items.map((item) => item.destination)).toEqual(['/media/other']);
    expect(t.toasts.at(-1)).toEqual({
      title: 'Retrying failed files',
      description: '3 files · only the files that failed',
    });
    expect(t.orchestrator.getState().retryingTransferId).toBe('5');
    t.render();
    t.raise('transfer-started', started());
    t.raise('transfer-complete', complete());
    t.render();
    expect(t.orchestrator.getState().retryingTransferId).toBeNull();
  });

  it('queues every batch with the notification sound while a copy runs', async () => {
    const t = setup({ staged: ['/home/ana/a.txt'], retry: [batch('retry-5-1', ['/a/x'])] });
    t.render();
    t.orchestrator.copyTo('/media/usb', undefined, home);
    t.render();
    await t.orchestrator.retryFailed('5');
    expect(t.named('copy_files')).toHaveLength(1);
    expect(t.queue.getSnapshot().items).toHaveLength(1);
    expect(t.toasts.at(-1)).toEqual({
      title: 'Retry queued',
      description: '1 file · only the files that failed',
    });
    expect(t.sounds.at(-1)).toBe('notification');
  });

  it('clears the mark when the receipts refused the retry', async () => {
    const t = setup({ retry: null });
    t.render();
    await t.orchestrator.retryFailed('5');
    expect(t.orchestrator.getState().retryingTransferId).toBeNull();
    expect(t.named('copy_files')).toEqual([]);
  });
});

describe('copies that start outside Home', () => {
  it.each([
    [
      'a plain choice starts with "Copy started"',
      { symlinkMode: false, privacyGuard: false },
      { title: 'Copy started', description: '2 items → "/media/usb"' },
    ],
    [
      'a workflow starts with "Copy requested"',
      { symlinkMode: false, privacyGuard: false, workflowId: 'w1' },
      { title: 'Copy requested', description: '2 items → "/media/usb"' },
    ],
    [
      'Verified Delivery starts with "Copy requested"',
      { symlinkMode: false, privacyGuard: false, verifiedDelivery: true as const },
      { title: 'Copy requested', description: '2 items → "/media/usb"' },
    ],
  ])('from the quick route: %s', (_name, options, toast) => {
    const t = setup();
    t.render();
    t.orchestrator.copyFromQuickRoute({ destination: '/media/usb', files: ['/a', '/b'], options });
    expect(t.named('copy_files')).toHaveLength(1);
    expect(t.orchestrator.getState()).toMatchObject({ copyKey: 1, lastDestination: '/media/usb' });
    expect(t.toasts).toEqual([toast]);
    expect(t.sounds).toEqual([]);
    expect(t.deps.selectHome).toHaveBeenCalled();
  });

  it.each([
    [
      'the quick route',
      (t: ReturnType<typeof setup>) =>
        t.orchestrator.copyFromQuickRoute({
          destination: '/media/usb',
          files: ['/x'],
          options: { symlinkMode: true, privacyGuard: false },
        }),
      { title: 'Copy queued', description: '1 file will start after the current copy.' },
      { symlinkMode: true, privacyGuard: false },
      null,
    ],
    [
      'a routed hand-over',
      (t: ReturnType<typeof setup>) =>
        t.orchestrator.copyRoutedHandOver(['/x', '/y'], '/media/usb', 'hotkey'),
      { title: 'Copy queued', description: '2 files → "/media/usb" after the current copy.' },
      { symlinkMode: false, privacyGuard: true },
      'hotkey',
    ],
  ])(
    'from %s while busy: queued with the notification sound',
    (_name, ask, toast, options, source) => {
      const t = setup({ staged: ['/a'] });
      t.orchestrator.setHomeChoices(home);
      t.render();
      t.orchestrator.copyTo('/d', undefined, home);
      t.render();
      t.toasts.length = 0;
      ask(t);
      expect(t.named('copy_files')).toHaveLength(1);
      expect(t.queue.takeNext()).toMatchObject({ destination: '/media/usb', options, source });
      expect(t.toasts).toEqual([toast]);
      expect(t.sounds.at(-1)).toBe('notification');
    },
  );

  it("starts a routed hand-over with Home's choices and says a rule applied", () => {
    const t = setup();
    t.orchestrator.setHomeChoices({ symlinkMode: true, privacyGuard: true });
    t.render();
    t.orchestrator.copyRoutedHandOver(['/x.jpg'], '/home/ana/Pictures', 'context_menu');
    expect(t.named('copy_files')).toMatchObject([
      {
        sources: ['/x.jpg'],
        destination: '/home/ana/Pictures',
        symlinkMode: true,
        privacyGuard: true,
      },
    ]);
    expect(t.toasts).toEqual([
      { title: 'Routing rule applied', description: '1 file → "/home/ana/Pictures"' },
    ]);
  });
});

describe('two retries at once', () => {
  it('keeps the mark of a retry still being prepared when an earlier one comes to nothing', async () => {
    const t = setup();
    let answerFirst: (batches: RetryBatch[] | null) => void = () => {};
    t.deps.prepareRetry
      .mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)))
      .mockImplementationOnce(() => new Promise(() => {}));
    t.render();
    const first = t.orchestrator.retryFailed('5');
    void t.orchestrator.retryFailed('6');
    answerFirst(null);
    await first;
    expect(t.orchestrator.getState().retryingTransferId).toBe('6');
  });
});
