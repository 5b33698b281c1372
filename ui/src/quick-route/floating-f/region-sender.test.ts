import { describe, expect, it } from 'vitest';
import { buildFLayout, type FLayout } from './geometry';
import { createRegionSender, fallbackMessage, refusalText } from './region-sender';

const layout = (seq: number): FLayout => ({ ...buildFLayout(360), seq, epoch: 'e' });

/** apply_f_region calls that the test answers one by one. */
function pendingCalls() {
  const calls: { seq: number; answer: (value: unknown) => void; refuse: (e: unknown) => void }[] =
    [];
  const apply = (l: FLayout) =>
    new Promise<unknown>((answer, refuse) => calls.push({ seq: l.seq, answer, refuse }));
  return { calls, apply };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the region sender', () => {
  it('keeps one call in flight and sends only the newest layout that waited', async () => {
    const { calls, apply } = pendingCalls();
    const failures: string[] = [];
    const sender = createRegionSender(
      apply,
      () => failures.length > 0,
      (t) => failures.push(t),
    );
    sender.send(layout(1));
    sender.send(layout(2));
    sender.send(layout(3));
    sender.send(layout(4));
    await settle();
    expect(calls.map((c) => c.seq)).toEqual([1]);
    calls[0]!.answer({ state: 'applied' });
    await settle();
    expect(calls.map((c) => c.seq)).toEqual([1, 4]);
    calls[1]!.answer({ state: 'applied' });
    await settle();
    sender.send(layout(5));
    await settle();
    expect(calls.map((c) => c.seq)).toEqual([1, 4, 5]);
    expect(failures).toEqual([]);
  });

  it.each([
    [
      'a rectangular fallback',
      { state: 'rectangularFallback', message: 'F region update failed (x)' },
      'F region update failed (x)',
    ],
    [
      'a main-window fallback',
      { state: 'mainWindowFallback', message: 'main window shown' },
      'main window shown',
    ],
  ])('%s ends the F and nothing more is sent', async (_name, answer, text) => {
    const { calls, apply } = pendingCalls();
    const failures: string[] = [];
    const sender = createRegionSender(
      apply,
      () => failures.length > 0,
      (t) => failures.push(t),
    );
    sender.send(layout(1));
    sender.send(layout(2));
    await settle();
    calls[0]!.answer(answer);
    await settle();
    sender.send(layout(3));
    await settle();
    expect(failures).toEqual([text]);
    expect(calls.map((c) => c.seq)).toEqual([1]);
  });

  it('a refusal ends the F with its text; the sender frees itself either way', async () => {
    const { calls, apply } = pendingCalls();
    const failures: string[] = [];
    let ended = false;
    const sender = createRegionSender(
      apply,
      () => ended,
      (t) => failures.push(t),
    );
    sender.send(layout(1));
    await settle();
    calls[0]!.refuse('F region updates are restricted to the QuickRoute window');
    await settle();
    expect(failures).toEqual(['F region updates are restricted to the QuickRoute window']);
    // A caller that does not treat the failure as the end may go on sending.
    sender.send(layout(2));
    await settle();
    expect(calls.map((c) => c.seq)).toEqual([1, 2]);
    ended = true;
    calls[1]!.answer({ state: 'applied' });
    sender.send(layout(3));
    await settle();
    expect(calls.map((c) => c.seq)).toEqual([1, 2]);
  });
});

describe('reading answers', () => {
  it.each([
    [{ state: 'applied' }, null],
    [{ state: 'placed', availableHeight: 1040 }, null],
    [{ state: 'rectangularFallback', message: 'm' }, 'm'],
    [{ state: 'mainWindowFallback' }, 'mainWindowFallback'],
    [null, null],
    ['applied', null],
  ])('%j is a fallback with %j', (answer, text) => {
    expect(fallbackMessage(answer)).toBe(text);
  });

  it.each([
    ['text', 'text'],
    [new Error('broken'), 'broken'],
    [{ message: 'as object' }, 'as object'],
    [42, '42'],
  ])('the refusal %j reads %j', (refusal, text) => {
    expect(refusalText(refusal)).toBe(text);
  });
});
