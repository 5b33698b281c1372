import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createPresentationController,
  taskbarKey,
  type CopyPhase,
  type NativeMode,
} from './presentation-controller';

/** A shell that answers `get_presentation` with its mode and records every other command. */
function harness({ mode = 'hidden' as NativeMode, focused = false, listenFails = false } = {}) {
  const shell = { mode, focused, answerDelay: 0, refuse: new Set<string>() };
  const sent: string[] = [];
  let emit: (payload: unknown) => void = () => {};
  const rootClass: boolean[] = [];
  const invoke = vi.fn((command: string, args?: Record<string, unknown>) => {
    if (command === 'get_presentation') {
      const answer = { mode: shell.mode };
      if (shell.answerDelay === 0) return Promise.resolve(answer);
      return new Promise((resolve) => setTimeout(() => resolve(answer), shell.answerDelay));
    }
    sent.push(
      args && Object.keys(args).length > 0 ? `${command} ${JSON.stringify(args)}` : command,
    );
    if (shell.refuse.has(command)) return Promise.reject('refused');
    return Promise.resolve(null);
  });
  const controller = createPresentationController({
    invoke,
    listen(handler) {
      if (listenFails) throw new Error('no events');
      emit = handler;
      return () => {
        emit = () => {};
      };
    },
    setTimeout: (run, ms) => setTimeout(run, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    requestFrame: (run) => setTimeout(run, 16),
    cancelFrame: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    hasFocus: () => shell.focused,
    setRootClass: (on) => rootClass.push(on),
  });
  const event = (mode: unknown) => emit({ mode });
  /** The shell switches and reports it, as it does after a `set_presentation`. */
  const shellSwitches = (next: NativeMode) => {
    shell.mode = next;
    event(next);
  };
  const phase = (next: CopyPhase, percent = 0) => controller.update(next, percent);
  const flush = () => vi.advanceTimersByTimeAsync(0);
  const presentations = () => sent.filter((line) => line.startsWith('set_presentation'));
  return { controller, shell, sent, event, shellSwitches, phase, flush, presentations, rootClass };
}

const OPEN_QUIETLY = 'set_presentation {"mode":"compact","activate":false}';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the presentation around a copy started in a hidden window', () => {
  it('opens the panel after the grace, without taking the focus', async () => {
    const h = harness();
    h.phase('idle');
    await h.flush();
    h.phase('preparing');
    await vi.advanceTimersByTimeAsync(799);
    expect(h.presentations()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.presentations()).toEqual([OPEN_QUIETLY]);
    h.shellSwitches('compact');
    expect(h.controller.getState()).toEqual({
      view: 'compact',
      nativeMode: 'compact',
      variant: 'panel',
    });
    expect(h.rootClass).toEqual([true]);
  });

  it.each([
    ['completes within the grace: the toast once', 'complete', [OPEN_QUIETLY], 'toast'],
    ['is cancelled within the grace: nothing', 'cancelled', [], 'panel'],
  ] as const)('a copy that %s', async (_, end, shown, variant) => {
    const h = harness();
    h.phase('idle');
    h.phase('running');
    await vi.advanceTimersByTimeAsync(300);
    h.phase(end);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.presentations()).toEqual(shown);
    expect(h.controller.getState().variant).toBe(variant);
  });

  it.each([
    ['error', []],
    ['conflict', ['request_attention']],
  ] as const)('opens the panel at once on %s', async (phase, extra) => {
    const h = harness();
    h.phase('idle');
    h.phase('running');
    await h.flush();
    h.phase(phase);
    await h.flush();
    expect(h.sent.filter((line) => !line.startsWith('set_taskbar'))).toEqual([
      OPEN_QUIETLY,
      ...extra,
    ]);
    // The grace was cancelled: nothing opens a second time.
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.presentations()).toEqual([OPEN_QUIETLY]);
  });

  it('dismisses a completed panel after 4000 ms, and never an error', async () => {
    const h = harness();
    h.phase('idle');
    h.phase('running');
    await vi.advanceTimersByTimeAsync(800);
    h.shellSwitches('compact');
    h.phase('complete');
    await vi.advanceTimersByTimeAsync(3999);
    expect(h.sent).not.toContain('dismiss_presentation');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.sent).toContain('dismiss_presentation');
    expect(h.controller.getState().view).toBe('full');

    const failed = harness({ mode: 'compact' });
    failed.phase('running');
    await failed.flush();
    failed.phase('error');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(failed.sent).not.toContain('dismiss_presentation');
  });

  it.each([
    ['complete', 'panel', 4000],
    ['cancelled', 'panel', 2500],
  ] as const)('holds a %s %s under the pointer and waits %i ms again after', async (end, _, ms) => {
    const h = harness({ mode: 'compact' });
    h.phase('running');
    await h.flush();
    h.controller.onHoldChange(true);
    h.phase(end);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.sent).not.toContain('dismiss_presentation');
    h.controller.onHoldChange(false);
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(h.sent).not.toContain('dismiss_presentation');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.sent).toContain('dismiss_presentation');
  });

  it('forgets the hold of a compact view left for the full window', async () => {
    // "Open full Fenk" is clicked with the pointer inside the card, which then goes away unheard.
    const h = harness({ mode: 'compact' });
    h.phase('running');
    await h.flush();
    h.controller.onHoldChange(true);
    h.shellSwitches('full');
    // The user collapses again; the new card is not under the pointer, so it reports nothing.
    h.shellSwitches('compact');
    h.phase('complete');
    await vi.advanceTimersByTimeAsync(4000);
    expect(h.sent).toContain('dismiss_presentation');
  });

  it('dismisses the toast after 3500 ms', async () => {
    const h = harness();
    h.phase('idle');
    h.phase('running');
    h.phase('complete');
    await vi.advanceTimersByTimeAsync(800);
    h.shellSwitches('compact');
    expect(h.controller.getState().variant).toBe('toast');
    await vi.advanceTimersByTimeAsync(3499);
    expect(h.sent).not.toContain('dismiss_presentation');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.sent).toContain('dismiss_presentation');
  });
});

describe('the presentation around a copy started in a shown window', () => {
  it('never shrinks the full window and asks no attention for its conflict', async () => {
    const h = harness({ mode: 'full' });
    h.phase('idle');
    h.phase('running');
    await vi.advanceTimersByTimeAsync(2000);
    h.phase('conflict');
    await h.flush();
    expect(h.sent.filter((line) => !line.startsWith('set_taskbar'))).toEqual([]);
  });

  it.each([
    [false, ['request_attention']],
    [true, []],
  ])(
    'asks attention for a conflict in the compact window only without focus (focused %s)',
    async (focused, expected) => {
      const h = harness({ mode: 'compact', focused });
      h.phase('running');
      await h.flush();
      h.phase('conflict');
      await h.flush();
      expect(h.sent.filter((line) => !line.startsWith('set_taskbar'))).toEqual(expected);
    },
  );
});

describe('the mode the shell reports', () => {
  it('lets an event that arrives during a query win over its answer', async () => {
    const h = harness({ mode: 'full' });
    h.shell.answerDelay = 50;
    await vi.advanceTimersByTimeAsync(100);
    h.phase('idle');
    h.phase('running');
    // The query under way was answered "full"; the window was hidden meanwhile.
    h.shellSwitches('hidden');
    await vi.advanceTimersByTimeAsync(50);
    expect(h.controller.getState().nativeMode).toBe('hidden');
    // The start saw the hidden window, so the grace runs.
    await vi.advanceTimersByTimeAsync(850);
    expect(h.presentations()).toEqual([OPEN_QUIETLY]);
  });

  it('ignores payloads that name no mode, and keeps the view and class while hidden', async () => {
    const h = harness({ mode: 'compact' });
    await h.flush();
    expect(h.controller.getState().view).toBe('compact');
    for (const payload of ['minimized', null, 3]) h.event(payload);
    expect(h.controller.getState().nativeMode).toBe('compact');
    h.controller.hide();
    h.shellSwitches('hidden');
    expect(h.controller.getState()).toMatchObject({ view: 'compact', nativeMode: 'hidden' });
    expect(h.rootClass).toEqual([true]);
    h.controller.dismiss();
    await h.flush();
    expect(h.controller.getState().view).toBe('full');
    expect(h.rootClass).toEqual([true, false]);
  });

  it('keeps the compact view when the shell refuses to dismiss it', async () => {
    const h = harness({ mode: 'compact' });
    await h.flush();
    h.shell.refuse.add('dismiss_presentation');
    h.controller.dismiss();
    await h.flush();
    expect(h.controller.getState().view).toBe('compact');
  });

  it('goes on from its queries when it cannot listen, and stops everything once ended', async () => {
    const h = harness({ mode: 'hidden', listenFails: true });
    h.phase('idle');
    h.phase('running');
    await h.flush();
    h.controller.end();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.presentations()).toEqual([]);
    expect(h.rootClass).toEqual([false]);
  });
});

describe('the taskbar button', () => {
  it.each([
    ['running', 99.6, 'normal:100'],
    ['running', Number.NaN, 'normal:0'],
    ['running', 140, 'normal:100'],
    ['paused', 12.2, 'paused:12'],
    ['conflict', 50, 'paused:50'],
    ['error', 3, 'error:3'],
    ['preparing', 40, 'indeterminate'],
    ['complete', 100, 'none'],
  ] as const)('shows %s at %s as %s', (phase, percent, key) => {
    expect(taskbarKey(phase, percent)).toBe(key);
  });

  it('sends a state only when the state or the whole percentage changes', async () => {
    const h = harness({ mode: 'full' });
    for (const [phase, percent] of [
      ['idle', 0],
      ['preparing', 0],
      ['running', 10.1],
      ['running', 10.3],
      ['running', 11],
      ['complete', 100],
    ] as const) {
      h.phase(phase, percent);
    }
    await h.flush();
    expect(h.sent.filter((line) => line.startsWith('set_taskbar'))).toEqual([
      'set_taskbar_progress {"state":"indeterminate"}',
      'set_taskbar_progress {"state":"normal","percent":10}',
      'set_taskbar_progress {"state":"normal","percent":11}',
      'set_taskbar_progress {"state":"none"}',
    ]);
  });
});

describe('the compact height', () => {
  it('sends at most one height a frame, only in compact mode, and again after each switch', async () => {
    const h = harness({ mode: 'full' });
    await h.flush();
    h.controller.reportHeight(120);
    await vi.advanceTimersByTimeAsync(16);
    expect(h.sent).toEqual([]);
    h.shellSwitches('compact');
    await vi.advanceTimersByTimeAsync(16);
    for (const height of [0, -5, Number.POSITIVE_INFINITY, 130, 140])
      h.controller.reportHeight(height);
    await vi.advanceTimersByTimeAsync(16);
    h.controller.reportHeight(140);
    await vi.advanceTimersByTimeAsync(16);
    h.shellSwitches('full');
    h.shellSwitches('compact');
    await vi.advanceTimersByTimeAsync(16);
    expect(h.sent).toEqual([
      'set_compact_height {"height":120}',
      'set_compact_height {"height":140}',
      'set_compact_height {"height":140}',
    ]);
  });
});
