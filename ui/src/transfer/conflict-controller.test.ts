import { describe, expect, it, vi } from 'vitest';
import type { ConflictPolicy } from './conflict-policy';
import { createConflictController, type ConflictInputs } from './conflict-controller';
import type { TransferConflict } from './transfer-events';
import { conflictOn } from './transfer-fixtures';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A controller driven like the main window drives it: outputs on render, sync after it. */
function harness(policy: ConflictPolicy, resolve = vi.fn(async () => null)) {
  const controller = createConflictController();
  let inputs: ConflictInputs = { conflict: null, policy, resolve, copyKey: 1 };
  const render = (change: Partial<ConflictInputs> = {}) => {
    inputs = { ...inputs, ...change };
    const beforeSync = controller.outputs(inputs);
    controller.sync(inputs);
    return { beforeSync, after: controller.outputs(inputs) };
  };
  const sent = () => resolve.mock.calls.map((call) => (call as unknown[]).slice(1).join(':'));
  return { controller, render, resolve, sent };
}

const conflict = (fileIndex: number, transferId = '7'): TransferConflict =>
  conflictOn(fileIndex, { transferId, conflictToken: String(fileIndex + 1) });

describe('the conflict controller', () => {
  it('answers every conflict by a deciding policy at once, never showing it', () => {
    const { render, sent } = harness('skip');
    for (const fileIndex of [0, 1, 2]) {
      const { beforeSync, after } = render({ conflict: conflict(fileIndex) });
      expect(beforeSync).toMatchObject({ shown: null, pending: true, waiting: false });
      expect(after).toMatchObject({ shown: null, pending: true, waiting: false });
    }
    expect(sent()).toEqual(['1:skip', '2:skip', '3:skip']);
    expect(render({ conflict: null }).after).toEqual({
      skipped: 3,
      waiting: false,
      pending: false,
      shown: null,
    });
  });

  it('shows a conflict to the user under "ask" and sends the answer once', () => {
    const { controller, render, sent } = harness('ask');
    const first = conflict(0);
    expect(render({ conflict: first }).after).toEqual({
      skipped: 0,
      waiting: true,
      pending: false,
      shown: first,
    });
    controller.answer('keep_both', false);
    controller.answer('overwrite', false);
    expect(render().after).toEqual({ skipped: 0, waiting: false, pending: true, shown: first });
    expect(sent()).toEqual(['1:keep_both']);
  });

  it('answers the same conflict once across renders', () => {
    const { render, sent } = harness('overwrite');
    render({ conflict: conflict(0) });
    render({ conflict: { ...conflict(0) } });
    render();
    expect(sent()).toEqual(['1:overwrite']);
  });

  it('keeps an answer "for all" for the rest of the copy only', () => {
    const { controller, render, sent } = harness('ask');
    render({ conflict: conflict(0) });
    controller.answer('overwrite', true);
    expect(render({ conflict: conflict(1) }).beforeSync.shown).toBeNull();
    render({ conflict: conflict(2) });
    expect(sent()).toEqual(['1:overwrite', '2:overwrite', '3:overwrite']);

    const next = render({ conflict: conflict(0, '8'), copyKey: 2 });
    expect(next.after).toMatchObject({ waiting: true, shown: conflict(0, '8') });
    expect(sent()).toHaveLength(3);
  });

  it('lets an answer "for all" override a deciding policy', () => {
    const { controller, render, sent } = harness('overwrite_if_newer');
    render({ conflict: conflictOn(0, { dstModifiedEpoch: 0 }) });
    controller.answer('skip', true);
    render({ conflict: conflict(1) });
    expect(sent()).toEqual(['1:skip', '2:skip']);
  });

  it('asks about a file whose existing copy has no time under "Replace if newer"', () => {
    const { render, sent } = harness('overwrite_if_newer');
    const undated = conflictOn(0, { dstModifiedEpoch: 0 });
    expect(render({ conflict: undated }).after).toMatchObject({ waiting: true, shown: undated });
    render({ conflict: conflict(1) });
    expect(sent()).toEqual(['2:overwrite']);
  });

  it('shows a conflict whose automatic answer was refused, without waiting', async () => {
    const refusing = vi.fn(async () => {
      throw 'Conflict answer does not match the pending conflict';
    });
    const { render } = harness('skip', refusing);
    const first = conflict(0);
    expect(render({ conflict: first }).after.skipped).toBe(1);
    await settle();
    expect(render().after).toEqual({ skipped: 0, waiting: false, pending: false, shown: first });
    expect(refusing).toHaveBeenCalledTimes(1);
  });

  it('lets the user answer again after a refused answer', async () => {
    const resolve = vi.fn(async () => null);
    const { controller, render } = harness('ask', resolve);
    render({ conflict: conflict(0) });
    resolve.mockRejectedValueOnce('There is no pending conflict');
    controller.answer('skip', false);
    expect(render().after).toMatchObject({ skipped: 1, pending: true, waiting: false });
    await settle();
    expect(render().after).toMatchObject({ skipped: 0, pending: false, waiting: true });
    controller.answer('skip', false);
    expect(resolve).toHaveBeenCalledTimes(2);
  });

  it('takes back an answer whose sending throws', () => {
    const throwing = vi.fn(() => {
      throw new Error('bridge gone');
    });
    const { render } = harness('skip', throwing);
    expect(render({ conflict: conflict(0) }).after).toMatchObject({ skipped: 0, pending: false });
  });

  it('answers a waiting conflict when the policy changes to a deciding one', () => {
    const { render, sent } = harness('ask');
    render({ conflict: conflict(0) });
    expect(sent()).toEqual([]);
    expect(render({ policy: 'skip' }).after).toMatchObject({ skipped: 1, shown: null });
    expect(sent()).toEqual(['1:skip']);
  });

  it('starts a new copy with a fresh count, before and after syncing', () => {
    const { render } = harness('skip');
    render({ conflict: conflict(0) });
    const next = render({ conflict: null, copyKey: 2 });
    expect(next.beforeSync.skipped).toBe(0);
    expect(next.after.skipped).toBe(0);
  });

  it("keeps the next copy's count and answers when an earlier copy's answer is refused late", async () => {
    let refuseEarlier: (refusal: unknown) => void = () => {};
    const resolve = vi.fn((...args: unknown[]): Promise<null> =>
      args[0] === '7'
        ? new Promise((_, reject) => (refuseEarlier = reject))
        : Promise.resolve(null),
    );
    const { render } = harness('skip', resolve);
    render({ conflict: conflict(0, '7') });
    // That copy was cancelled; the next one skips a file of its own by the same policy.
    const next = conflict(0, '8');
    expect(render({ conflict: next, copyKey: 2 }).after.skipped).toBe(1);
    refuseEarlier('There is no pending conflict');
    await settle();
    expect(render().after).toEqual({ skipped: 1, waiting: false, pending: true, shown: null });
    expect(render({ conflict: null }).after.skipped).toBe(1);
  });

  it('ignores a user answer without a conflict', () => {
    const { controller, render, resolve } = harness('ask');
    render();
    controller.answer('skip', true);
    render({ conflict: conflict(0) });
    expect(resolve).not.toHaveBeenCalled();
  });

  it('tells its subscribers when the count changes', () => {
    const { controller, render } = harness('skip');
    const listener = vi.fn();
    controller.subscribe(listener);
    render({ conflict: conflict(0) });
    expect(listener).toHaveBeenCalled();
    expect(controller.getVersion()).toBeGreaterThan(0);
  });
});
