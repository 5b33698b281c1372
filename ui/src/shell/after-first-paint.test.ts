import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FrameClock } from './after-first-paint';

// A page whose frames and timers run only when the test says.
function fakeClock() {
  let next = 1;
  const frames = new Map<number, () => void>();
  const timers = new Map<number, { run: () => void; ms: number }>();
  const clock: FrameClock = {
    requestAnimationFrame: (callback) => (frames.set(next, callback), next++),
    cancelAnimationFrame: (handle) => void frames.delete(handle),
    setTimeout: (run, ms) => (timers.set(next, { run, ms }), next++),
    clearTimeout: (handle) => void timers.delete(handle),
  };
  const runAll = <T>(queue: Map<number, T>, run: (entry: T) => void) => {
    const due = [...queue];
    queue.clear();
    for (const [, entry] of due) run(entry);
  };
  return {
    clock,
    /** Draws a frame, then runs the tasks queued before the next one (not the long waits). */
    paint() {
      runAll(frames, (callback) => callback());
      for (const [handle, timer] of [...timers])
        if (timer.ms === 0) {
          timers.delete(handle);
          timer.run();
        }
    },
    /** Lets every wait run out, as a hidden page that draws no frames does. */
    waitLong: () => runAll(timers, (timer) => timer.run()),
  };
}

// The module remembers that the page has painted: each case starts with a fresh page.
let afterFirstPaint: typeof import('./after-first-paint').afterFirstPaint;
beforeEach(async () => {
  vi.resetModules();
  ({ afterFirstPaint } = await import('./after-first-paint'));
});

describe('afterFirstPaint', () => {
  it('starts once the first frame is painted, and at once after it', () => {
    const page = fakeClock();
    const first = vi.fn();
    afterFirstPaint(first, page.clock);
    expect(first).not.toHaveBeenCalled();
    page.paint();
    expect(first).toHaveBeenCalledOnce();

    const later = vi.fn();
    afterFirstPaint(later, page.clock);
    expect(later).toHaveBeenCalledOnce();
    page.waitLong();
    expect(first).toHaveBeenCalledOnce();
  });

  it('starts in a hidden page, which paints no frame, after a wait', () => {
    const page = fakeClock();
    const start = vi.fn();
    afterFirstPaint(start, page.clock);
    page.waitLong();
    expect(start).toHaveBeenCalledOnce();
  });

  it('never starts what was stopped before the frame', () => {
    const page = fakeClock();
    const start = vi.fn();
    afterFirstPaint(start, page.clock)();
    page.paint();
    page.waitLong();
    expect(start).not.toHaveBeenCalled();
  });

  it('stops what it started, once', () => {
    const page = fakeClock();
    const stopped = vi.fn();
    const stop = afterFirstPaint(() => stopped, page.clock);
    page.paint();
    stop();
    stop();
    expect(stopped).toHaveBeenCalledOnce();
  });
});
