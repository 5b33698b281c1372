// Real copies, as the engine reported them, replayed through the main window's models. Each
// recording holds the events the headless test host printed for one kind of copy (answers to its
// questions, a failure, Privacy Guard, links, Verified Delivery, a speed cap with a pause, a cancel,
// empty files, and copies stopped by a full or read-only volume, a locked destination, a photo
// Privacy Guard cannot clean and a changed source), the user's steps at the moments they were taken,
// and the files the destination held afterwards (tests/commands/recorded_copies_test.cpp writes them
// with FENK_RECORD_COPIES). What the card and the compact window show must never move back while
// the copy runs, must end true to what was written, and a stopped copy must say why in its cause's
// words.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startCopyModels } from '../../tests/support/copy-models';
import { installFakeHost } from '../../tests/support/fake-host';
import type { ConflictAction } from '../transfer/transfer-events';
import { receiptStatusWord } from '../history/copy-summary-texts';
import type { ReceiptCounts } from '../history/transfer-receipt';
import { cardExplanation, cardTitle } from '../home/cards/transfer-card-texts';
import { compactInputsOf, compactModelOf, transferCardOf } from './copy-view-models';
import recordings from './recorded-copies.json';

type Step =
  | { event: string; payload: Record<string, unknown> }
  | { answer: null }
  | { refusal: string }
  | { user: 'pause' | 'resume' | 'cancel' }
  | { user: 'answer'; action: ConflictAction };

interface Recording {
  name: string;
  options: { symlinkMode?: boolean; privacyGuard?: boolean; verifiedDelivery?: boolean };
  steps: Step[];
  /** Each file below the destination afterwards, with its size. */
  disk: Record<string, number>;
  /** The files of the destination that stood there before and were left as they were. */
  untouched: string[];
}

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Plays the recording; answers the figures seen after every step. */
async function replay(recording: Recording) {
  let answerCopy: (value: unknown) => void = () => {};
  let refuseCopy: (text: string) => void = () => {};
  const fake = installFakeHost('main', {
    copy_files: () =>
      new Promise((resolve, reject) => {
        answerCopy = resolve;
        refuseCopy = reject;
      }),
    append_transfer_history: null,
    update_tray_tooltip: null,
    set_keep_awake: null,
    resolve_conflict: null,
    pause_transfer: null,
    resume_transfer: null,
    cancel_transfer: null,
    get_settings: {},
  });
  const t = startCopyModels(fake.host.invoke);
  void t.orchestrator.copyTo('/home/ana/Backup', ['/home/ana/src'], {
    symlinkMode: recording.options.symlinkMode ?? false,
    privacyGuard: recording.options.privacyGuard ?? false,
    ...(recording.options.verifiedDelivery ? { verifiedDelivery: true } : {}),
  });
  await settle();
  const seen = [];
  for (const step of recording.steps) {
    if ('event' in step) fake.raise(step.event, step.payload);
    else if ('answer' in step) answerCopy(step.answer);
    else if ('refusal' in step) refuseCopy(step.refusal);
    else if (step.user === 'answer') t.conflicts.answer(step.action, false);
    else if (step.user === 'pause') await t.session.pauseTransfer();
    else if (step.user === 'resume') await t.session.resumeTransfer();
    else await t.session.cancelTransfer();
    await settle();
    const view = t.watch.getView();
    seen.push({
      step: 'event' in step ? step.event : 'user' in step ? step.user : 'answer',
      card: transferCardOf(view)!,
      compact: compactModelOf(compactInputsOf(view)),
    });
  }
  vi.advanceTimersByTime(1_000);
  await settle();
  const history = fake.host.invoke.mock.calls
    .filter(([command]) => command === 'append_transfer_history')
    .map(([, args]) => (args as { entry: Record<string, unknown> }).entry);
  return { seen, view: t.watch.getView(), history };
}

const all = recordings as Recording[];

describe('recorded copies', () => {
  it.each(all.map((recording) => [recording.name, recording] as const))(
    '%s: percent, files and bytes never move back while the copy runs',
    async (_, recording) => {
      const { seen } = await replay(recording);
      const underWay = seen.filter(({ card }) =>
        ['running', 'paused', 'conflict'].includes(card.state),
      );
      underWay.slice(1).forEach((after, i) => {
        const before = underWay[i]!;
        const where = `${before.step} → ${after.step}`;
        expect(after.card.percent, where).toBeGreaterThanOrEqual(before.card.percent);
        expect(after.card.filesDone, where).toBeGreaterThanOrEqual(before.card.filesDone);
        expect(after.card.bytesDone, where).toBeGreaterThanOrEqual(before.card.bytesDone);
        expect(after.compact.itemsDone, where).toBeGreaterThanOrEqual(before.compact.itemsDone);
        expect(after.compact.bytesDone, where).toBeGreaterThanOrEqual(before.compact.bytesDone);
      });
      for (const { card, step } of seen) {
        expect(card.percent, step).toBeLessThanOrEqual(100);
        expect(card.filesDone, step).toBeLessThanOrEqual(card.totalFiles);
        expect(card.bytesDone, step).toBeLessThanOrEqual(card.totalBytes);
      }
    },
  );

  it.each(
    all
      .filter(({ steps }) =>
        steps.some((step) => 'event' in step && step.event === 'transfer-complete'),
      )
      .map((recording) => [recording.name, recording] as const),
  )('%s: the end shows every file and what was written', async (_, recording) => {
    const { seen, view, history } = await replay(recording);
    const { card, compact } = seen.at(-1)!;
    const started = recording.steps.find(
      (step): step is { event: string; payload: { totalFiles: number } } =>
        'event' in step && step.event === 'transfer-started',
    )!.payload;
    expect(card.percent).toBe(100);
    expect([card.filesDone, card.totalFiles]).toEqual([started.totalFiles, started.totalFiles]);
    expect(compact.percent).toBe(100);
    const written = Object.entries(recording.disk).filter(
      ([name]) => !recording.untouched.includes(name),
    );
    // A link's size is not what it links to: a link copy writes no bytes.
    const bytes = recording.options.symlinkMode
      ? 0
      : written.reduce((sum, [, size]) => sum + size, 0);
    expect([card.bytesDone, card.totalBytes]).toEqual([bytes, bytes]);
    expect(view.activity.counts).toMatchObject({
      copied: written.length,
      failed: 0,
      cancelled: 0,
    });
    expect(history).toHaveLength(1);
    expect(history[0]).toMatchObject({
      outcome: 'copied',
      totalFiles: started.totalFiles,
      filesCopied: view.activity.counts.copied,
      filesSkipped: view.activity.counts.skipped,
    });
  });

  // Each stopped copy in the words the user reads for its cause.
  const stoppedBy: Record<string, { title: string; message: string }> = {
    'answers-then-failure': {
      title: 'Copy stopped',
      message:
        "Fenk couldn't copy e.txt: Cannot create directory: /home/ana/Backup/d exists and is not a directory.",
    },
    'disk-full': {
      title: 'The destination is full',
      message: "There isn't enough free space on the destination to copy b.bin.",
    },
    'read-only': {
      title: 'Copy stopped',
      message: "Fenk couldn't copy a.txt: Read-only file system.",
    },
    'not-permitted': {
      title: 'Access was denied',
      message: "The system didn't let Fenk read b.txt or write it to the destination.",
    },
    'links-not-permitted': {
      title: 'Access was denied',
      message: "The system didn't let Fenk read a.txt or write it to the destination.",
    },
    'privacy-refused': {
      title: "GPS couldn't be removed",
      message:
        'GPS could not be removed from this photo (a segment runs past the end of the file), so it was not copied. Turn off GPS removal to copy it unchanged.',
    },
    'verified-source-changed': {
      title: 'Copy stopped',
      message:
        "Fenk couldn't copy b.txt: Verified Delivery could not commit this file: Source changed after planning.",
    },
  };
  const stopped = all.filter(({ steps }) =>
    steps.some((step) => 'event' in step && step.event === 'transfer-error'),
  );

  it('has the words of every stopped copy it replays', () => {
    expect(stopped.map(({ name }) => name).sort()).toEqual(Object.keys(stoppedBy).sort());
  });

  it.each(stopped.map((recording) => [recording.name, recording] as const))(
    '%s: the stopped copy says why and counts the same files finished wherever it is shown',
    async (_, recording) => {
      const { seen, view, history } = await replay(recording);
      const { card, compact } = seen.at(-1)!;
      const failure = recording.steps.find(
        (step): step is { event: string; payload: { fileIndex: number; error: string } } =>
          'event' in step && step.event === 'transfer-error',
      )!.payload;
      const words = stoppedBy[recording.name]!;
      expect(cardTitle(card)).toBe(words.title);
      expect(cardExplanation(card)?.message).toBe(words.message);
      // The engine stops at the first file that fails: every file before it was dealt with.
      const { copied, skipped, failed } = view.activity.counts;
      expect([copied + skipped, failed]).toEqual([failure.fileIndex, 1]);
      expect(card).toMatchObject({ state: 'error', filesDone: failure.fileIndex });
      // The card's list names each file dealt with as the engine reported it: skipped or copied.
      const rows = card.files.slice(0, failure.fileIndex).map(({ status }) => status);
      expect(rows.filter((status) => status === 'skipped')).toHaveLength(skipped);
      expect(rows.filter((status) => status === 'done')).toHaveLength(copied);
      expect(compact).toMatchObject({ phase: 'error', itemsDone: failure.fileIndex });
      expect(history[0]).toMatchObject({
        outcome: 'error',
        filesCopied: copied,
        filesSkipped: skipped,
        filesErrored: 1,
        errorMessage: failure.error,
      });
      const { counts } = (history[0] as { receipt: { counts: ReceiptCounts } }).receipt;
      expect(counts).toMatchObject({ copied, skipped, failed: 1, cancelled: 0 });
      expect(receiptStatusWord(counts)).toBe(copied > 0 ? 'Partly copied' : 'Failed');
    },
  );
});
