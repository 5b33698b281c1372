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
import { DEFAULT_SESSION_SETTINGS } from './session-settings';

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

/** The main window's models on a fake host, followed by a started watch. */
function setup() {
  const fake = installFakeHost('main', {
    copy_files: () => new Promise(() => {}),
    append_transfer_history: null,
    update_tray_tooltip: null,
    set_keep_awake: null,
    resolve_conflict: null,
    pause_transfer: null,
    resume_transfer: null,
    get_settings: {},
  });
  const models = startCopyModels(fake.host.invoke);
  const commands = (name: string) => fake.commands().filter((command) => command === name);
  return { fake, ...models, commands };
}

describe('following the copy through its models', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('acts on an end once, however often the view is read or redrawn', async () => {
    const t = setup();
    t.orchestrator.copyTo('/mnt/b', ['/a'], { symlinkMode: false, privacyGuard: false });
    t.fake.raise('transfer-started', started({ transferId: '7' }));
    t.fake.raise('transfer-complete', complete());
    for (let i = 0; i < 5; i += 1) t.watch.getView();
    t.fake.raise('transfer-progress', progress());
    await flush();
    expect(t.sounds.filter((sound) => sound === 'success')).toHaveLength(1);
    expect(t.commands('append_transfer_history')).toHaveLength(1);
    expect(t.watch.getView().copy.receiptsRevision).toBe(1);
  });

  it('shows merged outcomes and a new transfer id without a render asking for them', () => {
    const t = setup();
    t.orchestrator.copyTo('/mnt/b', ['/a', '/c', '/d'], {
      symlinkMode: false,
      privacyGuard: false,
    });
    t.fake.raise('transfer-started', started({ transferId: '7', files: plannedFiles(3) }));
    t.fake.raise('transfer-file-outcomes', {
      transferId: '7',
      outcomes: [{ fileIndex: 0, name: 'docs/file-0.txt', status: 'copied' }],
    });
    expect(t.watch.getView().activity.counts.copied).toBe(0);
    vi.advanceTimersByTime(250);
    expect(t.watch.getView().activity).toMatchObject({ transferId: '7', counts: { copied: 1 } });
  });

  it('answers a conflict by the policy as it arrives, and asks (with one warning) under "ask"', () => {
    const t = setup();
    t.watch.setPolicy('skip');
    t.orchestrator.copyTo('/mnt/b', ['/a'], { symlinkMode: false, privacyGuard: false });
    t.fake.raise('transfer-conflict', conflictOn(0, { conflictToken: '1' }));
    expect(t.commands('resolve_conflict')).toHaveLength(1);
    expect(t.watch.getView().conflict).toMatchObject({ skipped: 1, shown: null });

    t.watch.setPolicy('ask');
    t.fake.raise('transfer-conflict', conflictOn(1, { conflictToken: '2' }));
    t.watch.getView();
    t.fake.raise('transfer-conflict', conflictOn(1, { conflictToken: '2' }));
    expect(t.commands('resolve_conflict')).toHaveLength(1);
    expect(t.watch.getView().snapshot.status).toBe('conflict');
    expect(t.sounds.filter((sound) => sound === 'warning')).toHaveLength(1);
  });

  it('plays the sounds of a paused copy by the settings read last, before the copy moves again', () => {
    const t = setup();
    t.watch.setSettings({ ...DEFAULT_SESSION_SETTINGS, notificationSounds: false });
    t.orchestrator.copyTo('/mnt/b', ['/a'], { symlinkMode: false, privacyGuard: false });
    t.fake.raise('transfer-started', started({ transferId: '7' }));
    t.orchestrator.pause();
    // "Play sounds" turned back on while the copy stands paused: the read after Settings closes.
    t.watch.setSettings(DEFAULT_SESSION_SETTINGS);
    t.orchestrator.resume();
    t.orchestrator.notifyToast({ title: 'No files detected' });
    expect(t.sounds).toEqual(['resume', 'notification']);
  });

  it('stops acting once stopped', () => {
    const t = setup();
    t.orchestrator.copyTo('/mnt/b', ['/a'], { symlinkMode: false, privacyGuard: false });
    t.stop();
    t.fake.raise('transfer-complete', complete());
    expect(t.sounds).not.toContain('success');
  });
});

describe('a conflict question that a pause or a cancel overtakes', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** A copy of two files: the first copied, the engine asking about the second. */
  function askingAboutTheSecondFile() {
    const t = setup();
    t.orchestrator.copyTo('/mnt/b', ['/a', '/c'], { symlinkMode: false, privacyGuard: false });
    t.fake.raise('transfer-started', started({ transferId: '7', files: plannedFiles(2) }));
    t.fake.raise('transfer-file-outcomes', {
      transferId: '7',
      outcomes: [{ fileIndex: 0, name: 'docs/file-0.txt', status: 'copied' }],
    });
    t.fake.raise('transfer-progress', progress({ fileIndex: 1, totalFiles: 2, totalBytes: 200 }));
    t.fake.raise('transfer-conflict', conflictOn(1));
    return t;
  }

  it.each([
    ['the engine skipped the file before the cancel', true, { filesCopied: 1, filesSkipped: 1 }],
    // The engine drops an answer that the cancel overtook: that file was never skipped.
    ['the cancel overtook the skip', false, { filesCopied: 1, filesSkipped: 0 }],
  ])('records only the skips the engine made when %s', async (_, skippedByEngine, counts) => {
    const t = askingAboutTheSecondFile();
    t.conflicts.answer('skip', false);
    await flush();
    expect(t.commands('resolve_conflict')).toHaveLength(1);
    if (skippedByEngine) {
      t.fake.raise('transfer-file-outcomes', {
        transferId: '7',
        outcomes: [{ fileIndex: 1, name: 'docs/file-1.txt', status: 'skipped' }],
      });
    }
    t.fake.raise(
      'transfer-cancelled',
      cancelled({ filesCompleted: skippedByEngine ? 2 : 1, totalFiles: 2, bytesCopied: 100 }),
    );
    await flush();
    const [, args] = t.fake.host.invoke.mock.calls.find(
      ([command]) => command === 'append_transfer_history',
    )!;
    const entry = args.entry as Record<string, unknown>;
    expect(entry).toMatchObject({ outcome: 'cancelled', ...counts });
    expect(entry.receipt).toMatchObject({
      counts: { copied: 1, skipped: counts.filesSkipped },
      skipReasons: { userConflict: counts.filesSkipped },
    });
  });

  it('shows a paused copy, not the locked question, once the question of a paused copy is answered', async () => {
    const t = setup();
    t.orchestrator.copyTo('/mnt/b', ['/a', '/c'], { symlinkMode: false, privacyGuard: false });
    t.fake.raise('transfer-started', started({ transferId: '7', files: plannedFiles(2) }));
    t.orchestrator.pause();
    await flush();
    t.fake.raise('transfer-conflict', conflictOn(1));
    // Unanswered, the question stands: the user answers it before anything else.
    expect(t.watch.getView().conflict).toMatchObject({ waiting: true, shown: conflictOn(1) });
    expect(t.watch.getView().snapshot.status).toBe('conflict');

    // The engine takes the answer but goes on only once the copy resumes.
    t.conflicts.answer('keep_both', false);
    await flush();
    expect(t.commands('resolve_conflict')).toHaveLength(1);
    expect(t.watch.getView().session.status).toBe('paused');
    expect(t.watch.getView().conflict).toMatchObject({ shown: null, pending: false });
    expect(t.watch.getView().snapshot.status).toBe('paused');

    t.orchestrator.resume();
    await flush();
    t.fake.raise('transfer-progress', progress({ fileIndex: 1, totalFiles: 2, totalBytes: 200 }));
    expect(t.watch.getView().snapshot.status).toBe('running');
    expect(t.commands('resolve_conflict')).toHaveLength(1);
  });

  it('asks again when the answer of a paused copy is refused', async () => {
    const t = setup();
    t.fake.answers.resolve_conflict = new Refused(
      'Conflict answer does not match the pending conflict',
    );
    t.orchestrator.copyTo('/mnt/b', ['/a', '/c'], { symlinkMode: false, privacyGuard: false });
    t.fake.raise('transfer-started', started({ transferId: '7', files: plannedFiles(2) }));
    t.orchestrator.pause();
    await flush();
    t.fake.raise('transfer-conflict', conflictOn(1));
    t.conflicts.answer('overwrite', false);
    await flush();
    expect(t.watch.getView().conflict).toMatchObject({ shown: conflictOn(1), pending: false });
    expect(t.watch.getView().snapshot.status).toBe('conflict');
  });
});

describe("the floating F's snapshot", () => {
  it('is sent at start, on each change of its text and again on request', async () => {
    const t = setup();
    expect(t.sent).toHaveLength(1);
    expect(t.sent[0]).toMatchObject({
      copyKey: 0,
      status: 'idle',
      destination: null,
      percent: null,
      copiedCount: null,
      receiptsRevision: 0,
      retryingTransferId: null,
      failure: null,
    });
    expect(t.sent[0]!.activity).not.toHaveProperty('outcomes');

    t.orchestrator.copyTo('/mnt/b', ['/a'], { symlinkMode: false, privacyGuard: false });
    await flush();
    expect(t.sent.map((snapshot) => [snapshot.copyKey, snapshot.status])).toEqual([
      [0, 'idle'],
      [1, 'running'],
    ]);

    t.snapshots.resend();
    expect(t.sent).toHaveLength(3);
    expect(t.sent[2]).toEqual(t.sent[1]);

    // Two identical progress reports change nothing; new speed samples do.
    t.fake.raise('transfer-progress', progress({ bytesCopied: 10 }));
    const afterFirst = t.sent.length;
    t.watch.setPolicy('skip');
    expect(t.sent).toHaveLength(afterFirst);
  });

  it('carries the failure explanation only while the copy stands in error', () => {
    const t = setup();
    t.orchestrator.copyTo('/mnt/b', ['/a'], { symlinkMode: false, privacyGuard: false });
    t.fake.raise('transfer-error', failure({ error: 'Access is denied. (os error 5)' }));
    expect(t.sent.at(-1)).toMatchObject({
      status: 'error',
      failure: { kind: 'permission' },
    });
    expect(Object.keys(t.sent.at(-1)!.failure!)).toEqual(['kind', 'title', 'message', 'nextStep']);
  });
});
