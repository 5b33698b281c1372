/** What the page needs to wait for its next frame; `window` in the page. */
export interface FrameClock {
  requestAnimationFrame(callback: () => void): number;
  cancelAnimationFrame(handle: number): void;
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(handle: number): void;
}

// A hidden window draws no frames: work it waits for still starts after this long.
export const HIDDEN_PAGE_WAIT_MS = 250;

let painted = false;

/**
 * Starts `start` once the page has painted the frame after now: reads at mount whose answers only
 * redraw the view (the settings, the docks) then no longer hold the first paint back, when both
 * pages share the web process's one thread. Once a frame has passed, later calls start at once.
 * Answers the way to stop: before the start it cancels it, after it runs what `start` answered.
 */
export function afterFirstPaint(
  start: () => (() => void) | void,
  clock: FrameClock = window,
): () => void {
  if (painted) return start() ?? (() => {});
  let stop: (() => void) | void = undefined;
  let state: 'waiting' | 'started' | 'stopped' = 'waiting';
  const run = () => {
    if (state !== 'waiting') return;
    clock.cancelAnimationFrame(frame);
    clock.clearTimeout(fallback);
    painted = true;
    state = 'started';
    stop = start();
  };
  // The frame's callbacks run before it is painted; a task queued from them runs after it.
  const frame = clock.requestAnimationFrame(() => clock.setTimeout(run, 0));
  const fallback = clock.setTimeout(run, HIDDEN_PAGE_WAIT_MS);
  return () => {
    if (state === 'waiting') {
      clock.cancelAnimationFrame(frame);
      clock.clearTimeout(fallback);
    } else if (state === 'started' && stop) stop();
    state = 'stopped';
  };
}
