// The page side of the desktop host's bridge: builds the frozen `__FENK_HOST__` object
// that every page of the application's own scheme finds before its first script runs.
//
// Calls travel as JSON text through one WebKit script message handler that answers
// each message with a promise of a JSON envelope ({ok, value} or {ok, error}). The
// host pushes events, focus changes and file drags by calling the delivery function
// this script defines. Every call gets exactly one answer; calls still waiting when
// the page goes away are refused.

export interface BridgeConfig {
  label: string;
  platform: string;
}

/** Sends one message to the host; resolves with the host's JSON envelope as text. */
export type PostMessage = (message: string) => Promise<unknown> | unknown;

/** The global the host calls to push something to the page. */
export const DELIVER_KEY = '__FENK_DELIVER__';
export const HOST_KEY = '__FENK_HOST__';
export const DRAG_REGION_ATTRIBUTE = 'data-fenk-drag-region';
/** The mark's value on a region whose double press toggles maximize. */
export const MAXIMIZE_MARK = 'maximize';
/** CSS pixels the pointer moves with the button held before the window follows it. */
export const DRAG_THRESHOLD = 4;
export const UNLOADED = 'The page was unloaded before Fenk answered.';
export const UNREADABLE_REPLY = 'Fenk answered with a reply that could not be read.';

type Handler<T> = (payload: T) => void;

interface PointerLike {
  button: number;
  buttons: number;
  detail: number;
  screenX: number;
  screenY: number;
  target: unknown;
}

export interface DragDropEvent {
  type: 'enter' | 'over' | 'leave' | 'drop';
  paths?: string[];
  position?: { x: number; y: number };
}

export type Delivery =
  | { kind: 'event'; event: string; payload: unknown }
  | { kind: 'focus'; focused: boolean }
  | { kind: 'dragDrop'; drag: DragDropEvent };

/** What the bridge needs of the page's global object. */
export interface BridgeScope {
  addEventListener(type: string, listener: (event: any) => void, options?: boolean | object): void;
}

interface Envelope {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

function isEnvelope(value: unknown): value is Envelope {
  return typeof value === 'object' && value !== null && typeof (value as Envelope).ok === 'boolean';
}

/** Runs each handler on its own, so that one that throws does not keep the others from hearing. */
function notify<T>(handlers: Iterable<Handler<T>>, payload: T): void {
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (error) {
      const report = (globalThis as { reportError?: (error: unknown) => void }).reportError;
      if (report) report(error);
      else console.error(error);
    }
  }
}

function subscribe<T>(set: Set<Handler<T>>, handler: Handler<T>): () => void {
  if (typeof handler !== 'function') throw new TypeError('A handler must be a function.');
  // Each subscription is its own, even for the same function twice.
  const entry: Handler<T> = (payload) => handler(payload);
  set.add(entry);
  return () => {
    set.delete(entry);
  };
}

export function createFenkHost(config: BridgeConfig, post: PostMessage) {
  const eventHandlers = new Map<string, Set<Handler<unknown>>>();
  const focusHandlers = new Set<Handler<boolean>>();
  const dragHandlers = new Set<Handler<DragDropEvent>>();
  const waiting = new Set<(reason: unknown) => void>();

  function request(message: Record<string, unknown>): Promise<unknown> {
    return new Promise((resolve, reject) => {
      let text: string;
      try {
        text = JSON.stringify(message);
      } catch (error) {
        reject(`The call could not be sent: ${String(error)}`);
        return;
      }
      waiting.add(reject);
      const settle = (outcome: () => void) => {
        if (waiting.delete(reject)) outcome();
      };
      let sent: unknown;
      try {
        sent = post(text);
      } catch (error) {
        settle(() => reject(error instanceof Error ? error.message : String(error)));
        return;
      }
      Promise.resolve(sent).then(
        (reply) => {
          settle(() => {
            let envelope: unknown;
            try {
              envelope = JSON.parse(String(reply));
            } catch {
              reject(UNREADABLE_REPLY);
              return;
            }
            if (!isEnvelope(envelope)) reject(UNREADABLE_REPLY);
            else if (envelope.ok) resolve(envelope.value ?? null);
            else reject(envelope.error);
          });
        },
        (error: unknown) => settle(() => reject(error instanceof Error ? error.message : String(error))),
      );
    });
  }

  const nothing = async (message: Record<string, unknown>): Promise<void> => {
    await request(message);
  };

  const host = Object.freeze({
    label: config.label,
    platform: config.platform,
    invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
      if (typeof command !== 'string') return Promise.reject('A command name must be text.');
      return request({ op: 'invoke', command, args: args ?? {} });
    },
    listen(event: string, handler: Handler<unknown>): () => void {
      let handlers = eventHandlers.get(event);
      if (!handlers) {
        handlers = new Set();
        eventHandlers.set(event, handlers);
      }
      return subscribe(handlers, handler);
    },
    emit: (event: string, payload: unknown) => nothing({ op: 'emit', event, payload: payload ?? null }),
    onFocusChanged: (handler: Handler<boolean>) => subscribe(focusHandlers, handler),
    onDragDrop: (handler: Handler<DragDropEvent>) => subscribe(dragHandlers, handler),
    minimize: () => nothing({ op: 'minimize' }),
    toggleMaximize: () => nothing({ op: 'toggleMaximize' }),
    close: () => nothing({ op: 'close' }),
    setSize: (width: number, height: number) => nothing({ op: 'setSize', width, height }),
    setTheme: (theme: 'light' | 'dark' | null) => nothing({ op: 'setTheme', theme: theme ?? null }),
    startDragging: () => nothing({ op: 'startDragging' }),
    openDialog: (options: { title?: string; directory?: boolean; multiple?: boolean } = {}) =>
      request({ op: 'openDialog', options: options ?? {} }) as Promise<string | string[] | null>,
    stat: (path: string) => request({ op: 'stat', path }) as Promise<{ isDirectory: boolean; isFile: boolean }>,
  });

  function deliver(delivery: Delivery): void {
    if (delivery.kind === 'event') {
      const handlers = eventHandlers.get(delivery.event);
      if (handlers) notify(handlers, delivery.payload);
    } else if (delivery.kind === 'focus') {
      notify(focusHandlers, delivery.focused);
    } else if (delivery.kind === 'dragDrop') {
      notify(dragHandlers, delivery.drag);
    }
  }

  // A left press on an element that itself carries the drag-region mark moves the
  // window once the pointer has moved a few pixels with the button held, as a title bar
  // does: a move started at the press itself would take the pointer away from the page,
  // which then never saw a second press. A double press toggles maximize only on a
  // region marked "maximize" (the main window's title bar); the host also refuses it for
  // a window that may not be resized.
  let pressedAt: { x: number; y: number } | null = null;
  // The window takes the point pressed along with the pointer, so the toolkit counts a press
  // just after a move as the next of the same series: presses are counted afresh from the
  // first after a move, which may move the window again and is no double press.
  let moved = false;
  let countedFrom = 0;

  function onPointerDown(event: PointerLike): void {
    pressedAt = null;
    if (event.detail <= 1) countedFrom = 0;
    else if (moved) countedFrom = event.detail - 1;
    moved = false;
    const presses = event.detail - countedFrom;
    const target = event.target as { getAttribute?: (name: string) => string | null } | null;
    if (event.button !== 0 || !target || typeof target.getAttribute !== 'function') return;
    const mark = target.getAttribute(DRAG_REGION_ATTRIBUTE);
    if (mark === null) return;
    if (presses === 2) {
      if (mark === MAXIMIZE_MARK) host.toggleMaximize().catch(() => {});
      return;
    }
    if (presses === 1) pressedAt = { x: event.screenX, y: event.screenY };
  }

  function onPointerMove(event: PointerLike): void {
    if (!pressedAt) return;
    if ((event.buttons & 1) === 0) {
      pressedAt = null;
      return;
    }
    const distance = Math.hypot(event.screenX - pressedAt.x, event.screenY - pressedAt.y);
    if (distance < DRAG_THRESHOLD) return;
    pressedAt = null;
    moved = true;
    host.startDragging().catch(() => {});
  }

  function onPointerUp(): void {
    pressedAt = null;
  }

  function onUnload(): void {
    const rejecters = [...waiting];
    waiting.clear();
    for (const reject of rejecters) reject(UNLOADED);
  }

  return { host, deliver, onPointerDown, onPointerMove, onPointerUp, onUnload };
}

/** Installs the host object and the delivery function on the page's global object. */
export function installFenkHost(scope: BridgeScope, config: BridgeConfig, post: PostMessage): void {
  const { host, deliver, onPointerDown, onPointerMove, onPointerUp, onUnload } = createFenkHost(config, post);
  const fixed = { writable: false, enumerable: false, configurable: false };
  Object.defineProperty(scope, HOST_KEY, { value: host, ...fixed });
  Object.defineProperty(scope, DELIVER_KEY, { value: deliver, ...fixed });
  scope.addEventListener('mousedown', onPointerDown, true);
  scope.addEventListener('mousemove', onPointerMove, true);
  scope.addEventListener('mouseup', onPointerUp, true);
  scope.addEventListener('pagehide', onUnload);
}
