// Decides how the main window presents a running copy: the full window, the small compact
// window the shell places and sizes, or nothing. The shell owns the window and its stored mode;
// this only asks, and follows the mode the shell reports. It also dismisses the compact window a
// little after a copy ends, asks for attention when a conflict waits unseen, mirrors the copy on
// the taskbar button and passes the compact content's height on.
//
// Every command is sent and forgotten: a refusal changes nothing. Answers arrive later and in
// any order, so each asynchronous step checks on its return that it still applies: the event
// count (an event beats a query that was under way), the start count (an older start arms no
// grace), the latest phase, and whether the controller has ended.

export type CopyPhase =
  'idle' | 'preparing' | 'running' | 'paused' | 'conflict' | 'error' | 'cancelled' | 'complete';
export type NativeMode = 'full' | 'compact' | 'hidden';
export type PresentationView = 'full' | 'compact';
export type CompactVariant = 'panel' | 'toast';

export const GRACE_MS = 800;
export const DISMISS_COMPLETE_MS = 4000;
export const DISMISS_TOAST_MS = 3500;
export const DISMISS_CANCELLED_MS = 2500;

const ACTIVE: ReadonlySet<CopyPhase> = new Set(['preparing', 'running', 'paused', 'conflict']);
const MODES: ReadonlySet<unknown> = new Set(['full', 'compact', 'hidden']);

export function isActivePhase(phase: CopyPhase): boolean {
  return ACTIVE.has(phase);
}

export interface PresentationState {
  view: PresentationView;
  nativeMode: NativeMode;
  variant: CompactVariant;
}

type Handle = unknown;

export interface PresentationDeps {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to `presentation-changed`; null or a throw when that failed. */
  listen(handler: (payload: unknown) => void): (() => void) | Promise<() => void> | null;
  setTimeout(run: () => void, ms: number): Handle;
  clearTimeout(handle: Handle): void;
  requestFrame(run: () => void): Handle;
  cancelFrame(handle: Handle): void;
  /** Whether the page has the keyboard focus. */
  hasFocus(): boolean;
  /** Puts the compact class on the document's root element, or takes it off. */
  setRootClass(compact: boolean): void;
}

export interface PresentationController {
  getState(): PresentationState;
  subscribe(listener: () => void): () => void;
  /** The copy's phase and percentage, given on every render. */
  update(phase: CopyPhase, percent: number): void;
  expand(): void;
  collapse(): void;
  hide(): void;
  dismiss(): void;
  reportHeight(height: number): void;
  onHoldChange(hold: boolean): void;
  end(): void;
}

function readMode(value: unknown): NativeMode | null {
  const mode = (value as { mode?: unknown } | null)?.mode;
  return MODES.has(mode) ? (mode as NativeMode) : null;
}

/** The taskbar state for a phase and percentage, as a key: "normal:42", "indeterminate", ... */
export function taskbarKey(phase: CopyPhase, percent: number): string {
  const whole = Number.isFinite(percent) ? Math.min(100, Math.max(0, Math.round(percent))) : 0;
  switch (phase) {
    case 'running':
      return `normal:${whole}`;
    case 'paused':
    case 'conflict':
      return `paused:${whole}`;
    case 'error':
      return `error:${whole}`;
    case 'preparing':
      return 'indeterminate';
    default:
      return 'none';
  }
}

export function createPresentationController(deps: PresentationDeps): PresentationController {
  let state: PresentationState = { view: 'full', nativeMode: 'full', variant: 'panel' };
  let view: PresentationView = 'full';
  let nativeMode: NativeMode = 'full';
  let toastLatched = false;
  let hold = false;
  let grace: { handle: Handle } | null = null;
  let graceArmed = false;
  let presentationEventCount = 0;
  let startSeq = 0;
  let phase: CopyPhase | null = null;
  let percent = 0;
  let lastTaskbarKey = 'none';
  let pendingHeight: number | null = null;
  let lastSentHeight: number | null = null;
  let flush: Handle | null = null;
  let dismissTimer: Handle | null = null;
  let dismissKey = '';
  let alive = true;
  let stopListening: (() => void) | null = null;
  const listeners = new Set<() => void>();

  const send = (command: string, args?: Record<string, unknown>): Promise<unknown> => {
    try {
      return deps.invoke(command, args);
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const fire = (command: string, args?: Record<string, unknown>) => {
    send(command, args).catch(() => {});
  };

  // Publishes the fields below as one state, and keeps the root class and the dismiss timer in step.
  function publish(): void {
    const variant: CompactVariant = toastLatched && phase === 'complete' ? 'toast' : 'panel';
    const next: PresentationState = { view, nativeMode, variant };
    if (
      next.view !== state.view ||
      next.nativeMode !== state.nativeMode ||
      next.variant !== state.variant
    ) {
      const viewChanged = next.view !== state.view;
      state = next;
      if (viewChanged && alive) deps.setRootClass(view === 'compact');
      for (const listener of [...listeners]) listener();
    }
    refreshDismiss();
  }

  function cancelGrace(): void {
    if (grace) deps.clearTimeout(grace.handle);
    grace = null;
    graceArmed = false;
  }

  function armGrace(): void {
    cancelGrace();
    graceArmed = true;
    const armed = {
      handle: deps.setTimeout(() => {
        if (grace !== armed) return;
        grace = null;
        void graceFired();
      }, GRACE_MS),
    };
    grace = armed;
  }

  async function graceFired(): Promise<void> {
    const mode = await query();
    graceArmed = false;
    if (!alive || mode !== 'hidden') return;
    if (phase === 'complete') {
      toastLatched = true;
      publish();
      open();
    } else if ((phase && isActivePhase(phase)) || phase === 'error') {
      open();
    }
  }

  function open(): void {
    fire('set_presentation', { mode: 'compact', activate: false });
  }

  async function query(): Promise<NativeMode> {
    const noted = presentationEventCount;
    let answer: NativeMode | null = null;
    try {
      answer = readMode(await send('get_presentation'));
    } catch {
      answer = null;
    }
    if (alive && answer && presentationEventCount === noted) {
      apply(answer);
      return answer;
    }
    return nativeMode;
  }

  function apply(mode: NativeMode): void {
    const previous = nativeMode;
    nativeMode = mode;
    if (mode === 'hidden') {
      toastLatched = false;
      hold = false;
      publish();
      return;
    }
    view = mode;
    // The full view has no compact card: a card left under the pointer cannot report leaving.
    if (mode === 'full') hold = false;
    cancelGrace();
    if (mode === 'compact' && previous !== 'compact') {
      lastSentHeight = null;
      if (pendingHeight !== null) scheduleFlush();
    }
    publish();
  }

  function onEvent(payload: unknown): void {
    if (!alive) return;
    const mode = readMode(payload);
    if (!mode) return;
    presentationEventCount += 1;
    apply(mode);
  }

  async function phaseChanged(from: CopyPhase | null, to: CopyPhase): Promise<void> {
    const wasActive = from !== null && isActivePhase(from);
    if (!wasActive && isActivePhase(to)) {
      cancelGrace();
      toastLatched = false;
      publish();
      startSeq += 1;
      const noted = startSeq;
      const mode = await query();
      if (alive && startSeq === noted && mode === 'hidden') armGrace();
      return;
    }
    if (to === 'cancelled') {
      cancelGrace();
      return;
    }
    if (to !== 'complete' && to !== 'error' && to !== 'conflict') return;
    const mode = await query();
    if (!alive || phase !== to) return;
    if (mode === 'hidden') {
      if (to === 'complete') {
        if (graceArmed) return;
        toastLatched = true;
        publish();
        open();
        return;
      }
      cancelGrace();
      open();
      if (to === 'conflict') fire('request_attention');
    } else if (mode === 'compact' && to === 'conflict' && !deps.hasFocus()) {
      fire('request_attention');
    }
  }

  function refreshDismiss(): void {
    const key = `${nativeMode}|${phase}|${state.variant}|${hold}`;
    if (key === dismissKey) return;
    dismissKey = key;
    if (dismissTimer !== null) deps.clearTimeout(dismissTimer);
    dismissTimer = null;
    if (!alive || nativeMode !== 'compact' || hold) return;
    let delay: number | null = null;
    if (phase === 'complete') {
      delay = state.variant === 'toast' ? DISMISS_TOAST_MS : DISMISS_COMPLETE_MS;
    } else if (phase === 'cancelled') delay = DISMISS_CANCELLED_MS;
    if (delay === null) return;
    dismissTimer = deps.setTimeout(() => {
      dismissTimer = null;
      controller.dismiss();
    }, delay);
  }

  function updateTaskbar(): void {
    if (phase === null) return;
    const key = taskbarKey(phase, percent);
    if (key === lastTaskbarKey) return;
    lastTaskbarKey = key;
    const [word, whole] = key.split(':');
    fire(
      'set_taskbar_progress',
      whole === undefined ? { state: word } : { state: word, percent: Number(whole) },
    );
  }

  function scheduleFlush(): void {
    if (flush !== null) return;
    flush = deps.requestFrame(() => {
      flush = null;
      if (!alive) return;
      if (pendingHeight === null || nativeMode !== 'compact') return;
      if (pendingHeight === lastSentHeight) return;
      lastSentHeight = pendingHeight;
      fire('set_compact_height', { height: pendingHeight });
    });
  }

  const controller: PresentationController = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    update(nextPhase, nextPercent) {
      if (!alive) return;
      const previous = phase;
      const percentChanged =
        nextPercent !== percent && !(Number.isNaN(nextPercent) && Number.isNaN(percent));
      percent = nextPercent;
      if (previous === nextPhase) {
        if (percentChanged) updateTaskbar();
        return;
      }
      phase = nextPhase;
      // The first input is the starting point, not a change.
      if (previous !== null) void phaseChanged(previous, nextPhase);
      publish();
      updateTaskbar();
    },
    expand: () => fire('set_presentation', { mode: 'full', activate: true }),
    collapse: () => fire('set_presentation', { mode: 'compact', activate: true }),
    hide: () => fire('hide_presentation'),
    dismiss() {
      send('dismiss_presentation').then(
        () => {
          if (!alive) return;
          toastLatched = false;
          view = 'full';
          publish();
        },
        () => {},
      );
    },
    reportHeight(height) {
      if (!Number.isFinite(height) || height <= 0) return;
      pendingHeight = height;
      scheduleFlush();
    },
    onHoldChange(next) {
      if (!alive || next === hold) return;
      hold = next;
      publish();
    },
    end() {
      if (!alive) return;
      alive = false;
      cancelGrace();
      if (flush !== null) deps.cancelFrame(flush);
      flush = null;
      if (dismissTimer !== null) deps.clearTimeout(dismissTimer);
      dismissTimer = null;
      stopListening?.();
      stopListening = null;
      deps.setRootClass(false);
    },
  };

  // Start: listen, then ask once.
  try {
    const subscription = deps.listen(onEvent);
    if (subscription instanceof Promise) {
      subscription.then(
        (stop) => {
          if (alive) stopListening = stop;
          else stop();
        },
        () => {},
      );
    } else if (typeof subscription === 'function') {
      stopListening = subscription;
    }
  } catch {
    // Without events the queries still keep the mode.
  }
  void query();
  return controller;
}
