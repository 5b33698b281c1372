import { describe, expect, it, vi } from 'vitest';
import { buildDockSet } from '../../home/docks/dock-model';
import { destinationIcon, destinationRow, folderStatusOf } from './destination-rows';
import { requestRetryMark, retryMarkAfter, type RetryMark } from './retry-mark';
import { withSaved, workflowBlocked } from './saved-workflows';
import {
  buildSelectionShield,
  checkSelection,
  securityTone,
  selectionKey,
  type SelectionCheck,
} from './selection-shield';

const FILES = ['/home/ana/a.jpg'];
const PROTECTED = { state: 'protected', label: 'Protected by ClamAV' };
const answered = (scan: unknown): SelectionCheck => ({
  key: selectionKey(FILES),
  checking: false,
  scan: scan as SelectionCheck['scan'],
  error: null,
  checkedAt: '2026-12-16T18:00:00.000Z',
});

describe('the shield of the selection', () => {
  it.each([
    ['no check', null, 'not_checked', 'Not checked', 'not_run', 'ready', 'neutral'],
    [
      'a running check',
      { ...answered(null), checking: true, checkedAt: null },
      'checking',
      'Checking…',
      'checking',
      'ready',
      'neutral',
    ],
    [
      'a refused check',
      { ...answered(null), error: 'clamd is not running', checkedAt: null },
      'result',
      'Check failed',
      'error',
      'ready',
      'warn',
    ],
    [
      'a clear answer',
      answered({ status: 'clear', provider: 'ClamAV', reason: 'fine' }),
      'result',
      'No threat reported',
      'clear',
      'av_clear',
      'clear',
    ],
    [
      'a threat',
      answered({ status: 'threatFound', reason: 'Eicar' }),
      'result',
      'Threat reported',
      'blocked',
      'threat',
      'danger',
    ],
    [
      'a partial check',
      answered({ status: 'partial', reason: 'one too large' }),
      'result',
      'Partly checked',
      'warning',
      'warning',
      'warn',
    ],
    [
      'nothing checked',
      answered({ status: 'nothingChecked', reason: 'none' }),
      'result',
      'Nothing checked',
      'unavailable',
      'ready',
      'neutral',
    ],
    [
      'no answer from the antivirus',
      answered({ status: 'unanswered', reason: 'silent' }),
      'result',
      "Antivirus didn't answer",
      'unavailable',
      'ready',
      'neutral',
    ],
    [
      "another selection's check",
      { ...answered({ status: 'clear', reason: 'fine' }), key: selectionKey(['/other']) },
      'not_checked',
      'Not checked',
      'not_run',
      'ready',
      'neutral',
    ],
  ])('with %s', (_name, check, level, label, status, safety, tone) => {
    const built = buildSelectionShield({
      protection: PROTECTED,
      files: FILES,
      unanswered: false,
      check,
    });
    expect(built.shield).toMatchObject({ level, label, local: { status } });
    expect(built.safety.state).toBe(safety);
    expect(securityTone(built.shield, built.safety)).toBe(tone);
    expect(built.shield.localCheckAvailable).toBe(true);
  });

  it.each([
    [
      true,
      PROTECTED,
      FILES,
      "Your antivirus doesn't answer on-demand checks from Fenk on this PC.",
    ],
    [false, null, FILES, 'Looking up your antivirus…'],
    [
      false,
      { state: 'none', label: 'x' },
      FILES,
      'No antivirus is protecting this PC in real time, so Fenk has nothing to ask.',
    ],
    [false, PROTECTED, [], 'Select files, then check them with your antivirus here.'],
  ])(
    'offers no check (unanswered %s, status %j, files %j)',
    (unanswered, protection, files, note) => {
      const { shield } = buildSelectionShield({ protection, files, unanswered, check: null });
      expect(shield.localCheckAvailable).toBe(false);
      expect(shield.localCheckNote).toBe(note);
    },
  );
});

describe('checking the selection', () => {
  function store(initial: SelectionCheck | null = null) {
    let stored = initial;
    const onUnanswered = vi.fn();
    return {
      read: () => stored,
      write: (check: SelectionCheck) => void (stored = check),
      onUnanswered,
      now: () => new Date('2026-12-16T18:00:00Z'),
      get stored() {
        return stored;
      },
    };
  }

  it('drops an answer once another selection was checked meanwhile', async () => {
    let answer: (value: unknown) => void = () => {};
    const s = store();
    const invoke = vi.fn(() => new Promise((resolve) => (answer = resolve)));
    const first = checkSelection(invoke, FILES, s);
    // The route changed and its own check finished first.
    s.write({
      key: selectionKey(['/b']),
      checking: false,
      scan: null,
      error: 'x',
      checkedAt: null,
    });
    answer({ status: 'unanswered', reason: 'silent' });
    await first;
    expect(s.stored?.key).toBe(selectionKey(['/b']));
    expect(s.onUnanswered).not.toHaveBeenCalled();
  });

  // Each reply is made when its case runs: a rejection made at load would go unhandled.
  it.each([
    ['a refusal as text', () => Promise.reject('clamd is not running'), 'clamd is not running'],
    [
      'an invalid answer',
      () => Promise.resolve({ status: 'fine' }),
      'The antivirus check gave no result.',
    ],
    ['a refusal without words', () => Promise.reject({ code: 5 }), 'The antivirus check failed.'],
  ])('ends %s as a failed check', async (_name, reply, error) => {
    const s = store();
    await checkSelection(reply, FILES, s);
    expect(s.stored).toEqual({
      key: selectionKey(FILES),
      checking: false,
      scan: null,
      error,
      checkedAt: null,
    });
  });

  it('sets the unanswered flag, and does nothing without files or while a check runs', async () => {
    const s = store();
    const invoke = vi.fn(async () => ({ status: 'unanswered', reason: 'silent' }));
    await checkSelection(invoke, FILES, s);
    expect(s.onUnanswered).toHaveBeenCalledTimes(1);
    expect(s.stored?.checkedAt).toBe('2026-12-16T18:00:00.000Z');
    await checkSelection(invoke, [], s);
    const running = store({ ...answered(null), checking: true });
    await checkSelection(invoke, FILES, running);
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});

describe('the Retrying… mark', () => {
  const mark = (copyKey: number | null, seen = false): RetryMark => ({
    transferId: '42',
    copyKey,
    seen,
  });
  it.each([
    ['another copy started', mark(3), { copyKey: 4 }, null],
    ['a main window that does not say, same copy', mark(3), { copyKey: 3 }, mark(3)],
    [
      'a snapshot from before the request was taken up',
      mark(3),
      { copyKey: 3, retryingTransferId: null },
      mark(3),
    ],
    [
      'the main window shows the retry',
      mark(3),
      { copyKey: 3, retryingTransferId: '42' },
      mark(3, true),
    ],
    [
      'the main window dropped the retry',
      mark(3, true),
      { copyKey: 3, retryingTransferId: null },
      null,
    ],
    [
      'the main window retries another receipt',
      mark(3, true),
      { copyKey: 3, retryingTransferId: '7' },
      null,
    ],
    ['asked before any snapshot', mark(null), { copyKey: 0, retryingTransferId: null }, mark(0)],
  ])('%s', (_name, before, snapshot, after) => {
    expect(retryMarkAfter(before, snapshot)).toEqual(after);
  });

  it('is asked under the current copy', () => {
    expect(requestRetryMark('42', { copyKey: 5 })).toEqual(mark(5));
    expect(requestRetryMark('42', null)).toEqual(mark(null));
  });
});

describe('destination rows', () => {
  const [photos] = buildDockSet(['/home/ana/Photos'], [], [], []).pinned;
  it.each([
    [null, 'Checking…', true],
    ['available', null, false],
    ['missing', 'Missing', true],
    ['inaccessible', 'No access', true],
    ['unknown', 'Not checked', false],
  ] as const)('status %s reads %s', (status, text, disabled) => {
    expect(destinationRow(photos!, status)).toMatchObject({ status: text, disabled });
  });

  it('counts a folder the status map does not know as not checked', () => {
    expect(folderStatusOf(photos!, new Map())).toBe('unknown');
    expect(folderStatusOf(photos!, null)).toBeNull();
  });

  it.each([
    [{ isNetwork: true }, 'network'],
    [{ path: '/' }, 'drive'],
    [{ path: '/media/ana/BACKUP', volume: { root: '/media/ana/BACKUP/' } }, 'drive'],
    [{ path: '/media/ana/BACKUP/Photos', volume: { root: '/media/ana/BACKUP' } }, 'folder'],
  ])('draws %j as a %s', (fields, icon) => {
    expect(destinationIcon({ ...photos!, ...fields } as typeof photos & object)).toBe(icon);
  });
});

describe('saved workflows', () => {
  const w = (id: string, verifiedDelivery = false) => ({
    id,
    name: id,
    destination: '/d',
    verifiedDelivery,
  });
  it('replaces a saved workflow in place, or adds it at the end', () => {
    expect(withSaved([w('a'), w('b')], { ...w('a'), name: 'A' }).map((x) => x.name)).toEqual([
      'A',
      'b',
    ]);
    expect(withSaved([w('a')], w('c')).map((x) => x.id)).toEqual(['a', 'c']);
    // A hand-edited file may hold one id twice: the native side edits the first only.
    const twice = [w('a'), { ...w('a'), name: 'second' }];
    expect(withSaved(twice, { ...w('a'), name: 'A' }).map((x) => x.name)).toEqual(['A', 'second']);
  });
  it.each([
    [false, false, false, false],
    [false, true, false, false],
    [false, true, true, true],
    [true, false, true, true],
    [true, false, false, false],
  ])(
    'verifies %s, verify switch %s, links or GPS %s: blocked %s',
    (own, verify, blocking, blocked) => {
      expect(workflowBlocked(w('a', own), verify, blocking)).toBe(blocked);
    },
  );
});
