// The pages' only way to the desktop host. Nothing else reads window.__FENK_HOST__ (apart from the
// start-up script, which needs the window label before the bundle loads).
//
// When the page is not hosted (a plain browser, a test without a mock) the object is missing: then
// every subscription is a no-op and every command or window operation is refused without being
// sent, so callers take their usual refusal path.

import type { CommandName, EventName } from './bridge-names';
import type {
  DragDropEvent,
  FenkHostObject,
  NativeTheme,
  OpenDialogOptions,
  PathMetadata,
  Unlisten,
} from './host-object';

export type { DragDropEvent, NativeTheme, OpenDialogOptions, PathMetadata, Unlisten };

export const NOT_HOSTED = 'Fenk is not running inside its desktop window.';

// Read at every use rather than once, so a page always sees the object its host injected.
function hostObject(): FenkHostObject | undefined {
  try {
    const host = window.__FENK_HOST__;
    return host && typeof host === 'object' ? host : undefined;
  } catch {
    return undefined;
  }
}

const noop: Unlisten = () => {};

export function isHosted(): boolean {
  return hostObject() !== undefined;
}

/** The label of the window this page runs in; "main" when the host does not say. */
export function currentWindowLabel(): string {
  try {
    const label = hostObject()?.label;
    return typeof label === 'string' && label !== '' ? label : 'main';
  } catch {
    return 'main';
  }
}

/** Runs a host call; refuses without calling when unhosted, and turns a throw into a refusal. */
function call<T>(run: (host: FenkHostObject) => Promise<T> | T): Promise<T> {
  const host = hostObject();
  if (!host) return Promise.reject(NOT_HOSTED);
  try {
    return Promise.resolve(run(host));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Calls a program command with camelCase argument keys; rejects with the command's refusal. */
export function invoke<T = unknown>(
  command: CommandName,
  args: Record<string, unknown> = {},
): Promise<T> {
  return call((host) => host.invoke(command, args) as Promise<T>);
}

/** Listens to an event from the native side or the other window; returns the way to stop. */
export function listen<T = unknown>(event: EventName, handler: (payload: T) => void): Unlisten {
  return subscribe((host) => host.listen(event, handler as (payload: unknown) => void));
}

/** Sends an event to every window, this one included. */
export function emit(event: EventName, payload: unknown): Promise<void> {
  return call((host) => host.emit(event, payload));
}

export function onWindowFocusChanged(handler: (focused: boolean) => void): Unlisten {
  return subscribe((host) => host.onFocusChanged(handler));
}

export function onWindowDragDrop(handler: (event: DragDropEvent) => void): Unlisten {
  return subscribe((host) => host.onDragDrop(handler));
}

/**
 * Like listen, for callers that must know whether the subscription is in place: null when the
 * page is not hosted or the host could not subscribe.
 */
export function tryListen<T = unknown>(
  event: EventName,
  handler: (payload: T) => void,
): Unlisten | null {
  const host = hostObject();
  if (!host) return null;
  try {
    return settledUnlisten(host.listen(event, handler as (payload: unknown) => void));
  } catch {
    return null;
  }
}

/**
 * The way to stop a subscription whose registration may still be on its way: stopping before it
 * completes removes the listener as soon as it does. A registration that fails stops nothing.
 */
function settledUnlisten(answer: Unlisten | Promise<Unlisten> | unknown): Unlisten | null {
  if (typeof answer === 'function') return answer as Unlisten;
  if (!answer || typeof (answer as Promise<Unlisten>).then !== 'function') return null;
  let stopped = false;
  let stop: Unlisten | null = null;
  (answer as Promise<Unlisten>).then(
    (settled) => {
      if (typeof settled !== 'function') return;
      if (stopped) settled();
      else stop = settled;
    },
    () => {},
  );
  return () => {
    stopped = true;
    stop?.();
    stop = null;
  };
}

function subscribe(run: (host: FenkHostObject) => Unlisten | Promise<Unlisten>): Unlisten {
  const host = hostObject();
  if (!host) return noop;
  try {
    return settledUnlisten(run(host)) ?? noop;
  } catch {
    return noop;
  }
}

export const hostWindow = {
  minimize: (): Promise<void> => call((host) => host.minimize()),
  toggleMaximize: (): Promise<void> => call((host) => host.toggleMaximize()),
  close: (): Promise<void> => call((host) => host.close()),
  /** Logical pixels. */
  setSize: (width: number, height: number): Promise<void> =>
    call((host) => host.setSize(width, height)),
  /** null follows the system. */
  setTheme: (theme: NativeTheme): Promise<void> => call((host) => host.setTheme(theme)),
  startDragging: (): Promise<void> => call((host) => host.startDragging()),
};

/** The native open dialog: a path, a list of paths, or null when the user cancelled. */
export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return call((host) => host.openDialog(options));
}

/** Whether a path is a folder or a file; refused outside the folders the pages may look at. */
export function statPath(path: string): Promise<PathMetadata> {
  return call((host) => host.stat(path));
}
