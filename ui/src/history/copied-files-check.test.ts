import { describe, expect, it } from 'vitest';
import { createCopiedFilesCheck, isAntivirusCheckResult, NO_RESULT } from './copied-files-check';

const ENTRIES = [
  { fileId: 'vt-transfer-1-file-0', transferId: 'vt-transfer-1', name: 'a.iso', size: 1024 },
  { fileId: 'vt-transfer-1-file-1', transferId: 'vt-transfer-1', name: 'b.jpg', size: 2048 },
];

/** A host whose answers the test releases one by one. */
function host() {
  const calls: [string, unknown][] = [];
  const waiting: { command: string; resolve(v: unknown): void; reject(r: unknown): void }[] = [];
  const invoke = (command: string, args?: Record<string, unknown>) => {
    calls.push([command, args]);
    if (command === 'hold_vt_authorization') return Promise.resolve(null);
    return new Promise((resolve, reject) => waiting.push({ command, resolve, reject }));
  };
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const answer = async (command: string, value: unknown, refuse = false) => {
    const at = waiting.findIndex((w) => w.command === command);
    const [call] = waiting.splice(at, 1);
    if (refuse) call!.reject(value);
    else call!.resolve(value);
    await settle();
  };
  return { calls, invoke, answer };
}

describe('Check copied files', () => {
  it('holds the session while open, and starts afresh at each opening', async () => {
    const h = host();
    const check = createCopiedFilesCheck(h.invoke as never);
    check.open();
    await h.answer('get_vt_scan_entries', ENTRIES);
    check.lookUp(ENTRIES[0]!);
    expect(check.getState().opening).toBe(ENTRIES[0]!.fileId);
    // While one look-up runs the others wait.
    check.lookUp(ENTRIES[1]!);
    await h.answer('open_vt_website', null);
    expect([...check.getState().opened]).toEqual([ENTRIES[0]!.fileId]);
    check.checkWithAntivirus();
    await h.answer('check_transfer_with_antivirus', { status: 'threatFound', reason: 'Found' });
    check.close();
    check.open();
    expect(check.getState()).toMatchObject({ loading: true, result: null, error: null });
    expect(check.getState().opened.size).toBe(0);
    expect(h.calls.filter(([c]) => c === 'hold_vt_authorization').map(([, a]) => a)).toEqual([
      { held: true },
      { held: false },
      { held: true },
    ]);
    expect(h.calls.filter(([c]) => c === 'open_vt_website')).toHaveLength(1);
    expect(h.calls.find(([c]) => c === 'check_transfer_with_antivirus')?.[1]).toEqual({
      transferId: 'vt-transfer-1',
    });
  });

  it('drops answers that belong to an opening already closed', async () => {
    const h = host();
    const check = createCopiedFilesCheck(h.invoke as never);
    check.open();
    check.close();
    check.open();
    await h.answer('get_vt_scan_entries', ENTRIES);
    expect(check.getState()).toMatchObject({ loading: true, entries: [] });
    await h.answer('get_vt_scan_entries', []);
    expect(check.getState()).toMatchObject({ loading: false, entries: [] });
  });

  it.each([
    ['an answer that is no result', { status: 'fine', reason: 'x' }, false, null, NO_RESULT],
    [
      'a refusal',
      'These copied files are no longer available to check',
      true,
      null,
      'These copied files are no longer available to check',
    ],
    [
      'a valid answer',
      { status: 'unanswered', reason: 'ClamAV did not answer.' },
      false,
      'ClamAV did not answer.',
      null,
    ],
  ])('shows %s of the antivirus check', async (_name, value, refuse, reason, checkError) => {
    const h = host();
    const check = createCopiedFilesCheck(h.invoke as never);
    check.open();
    await h.answer('get_vt_scan_entries', ENTRIES);
    check.checkWithAntivirus();
    expect(check.getState().checking).toBe(true);
    await h.answer('check_transfer_with_antivirus', value, refuse);
    expect(check.getState()).toMatchObject({ checking: false, checkError });
    expect(check.getState().result?.reason ?? null).toBe(reason);
  });

  it('keeps a refused look-up as the error and the list as it was', async () => {
    const h = host();
    const check = createCopiedFilesCheck(h.invoke as never);
    check.open();
    await h.answer('get_vt_scan_entries', ENTRIES);
    check.lookUp(ENTRIES[1]!);
    await h.answer('open_vt_website', 'Transferred file identity changed', true);
    expect(check.getState()).toMatchObject({
      opening: null,
      error: 'Transferred file identity changed',
      entries: ENTRIES,
    });
  });

  it.each([
    [{ status: 'clear', reason: 'No threat.' }, true],
    [{ status: 'clear' }, false],
    [{ status: 'blocked', reason: 'x' }, false],
    [null, false],
  ])('tells an antivirus result from other answers: %j', (answer, valid) => {
    expect(isAntivirusCheckResult(answer)).toBe(valid);
  });
});
