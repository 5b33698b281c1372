// A stand-in for the desktop host in page tests: it injects window.__FENK_HOST__ into each page
// before any page script, logs every call, answers commands from the test's table, delivers events
// the test injects and relays events that one page emits to every page, the sender included.
import type { BrowserContext, Page } from 'playwright-core';

export interface HostCall {
  window: string;
  kind: 'invoke' | 'emit' | 'window' | 'dialog' | 'stat';
  name: string;
  args: unknown;
}

/** A command's refusal, as the host would reject it. */
export class Refusal {
  constructor(readonly refusal: unknown) {}
}

export type Answer = unknown | ((args: unknown, window: string) => unknown);

/** The answers' key for the native open dialog: its options in, a path, paths or null out. */
export const OPEN_DIALOG = '@openDialog';
/** The answers' key for a path's metadata: {path} in, {isDirectory, isFile} out. */
export const STAT = '@stat';

interface Request {
  kind: HostCall['kind'];
  name: string;
  args: unknown;
}

type Reply = { value: unknown } | { refusal: unknown };

export interface OpenOptions {
  path?: string;
  hosted?: boolean;
  beforeLoad?: (page: Page) => Promise<void>;
}

/** Runs in the page before its own scripts. */
function installPageHost(label: string): void {
  type Handler = (payload: unknown) => void;
  const call = (window as unknown as { __fenkMockHost: (request: Request) => Promise<Reply> })
    .__fenkMockHost;
  const listeners = new Map<string, Set<Handler>>();
  const focusHandlers = new Set<Handler>();
  const dropHandlers = new Set<Handler>();
  const subscribe = (set: Set<Handler>, handler: Handler) => {
    set.add(handler);
    return () => void set.delete(handler);
  };
  const request = async (kind: Request['kind'], name: string, args?: unknown) => {
    const reply = await call({ kind, name, args: args ?? null });
    if ('refusal' in reply) throw reply.refusal;
    return reply.value;
  };
  const hooks = window as unknown as Record<string, unknown>;
  hooks.__fenkMockDeliver = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  hooks.__fenkMockFocus = (focused: boolean) => {
    for (const handler of [...focusHandlers]) handler(focused);
  };
  hooks.__fenkMockDragDrop = (event: unknown) => {
    for (const handler of [...dropHandlers]) handler(event);
  };
  hooks.__FENK_HOST__ = Object.freeze({
    label,
    platform: 'linux',
    invoke: (command: string, args: unknown) => request('invoke', command, args),
    listen: (event: string, handler: Handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      return subscribe(listeners.get(event)!, handler);
    },
    emit: (event: string, payload: unknown) => request('emit', event, payload),
    onFocusChanged: (handler: Handler) => subscribe(focusHandlers, handler),
    onDragDrop: (handler: Handler) => subscribe(dropHandlers, handler),
    minimize: () => request('window', 'minimize'),
    toggleMaximize: () => request('window', 'toggleMaximize'),
    close: () => request('window', 'close'),
    setSize: (width: number, height: number) => request('window', 'setSize', { width, height }),
    setTheme: (theme: unknown) => request('window', 'setTheme', { theme }),
    startDragging: () => request('window', 'startDragging'),
    openDialog: (options: unknown) => request('dialog', 'openDialog', options),
    stat: (path: string) => request('stat', 'stat', { path }),
  });
}

export class MockHost {
  readonly calls: HostCall[] = [];
  private readonly windows = new Map<Page, string>();
  private readonly heldEmits: { window: string; name: string; answered: Promise<void> }[] = [];

  /** answers: command name → value, a function of (args, window), or a Refusal. */
  constructor(
    private readonly context: BrowserContext,
    private readonly origin: string,
    public answers: Record<string, Answer> = {},
  ) {}

  async start(): Promise<void> {
    await this.context.exposeBinding('__fenkMockHost', ({ page }, request: Request) =>
      this.handle(page, request),
    );
  }

  /** Opens a window's page; unhosted pages get no host object. beforeLoad runs before the
   * page is loaded, to add init scripts or routes of the test's own. */
  async open(
    label: string,
    { path = '/', hosted = true, beforeLoad }: OpenOptions = {},
  ): Promise<Page> {
    const page = await this.context.newPage();
    this.windows.set(page, label);
    if (hosted) await page.addInitScript(installPageHost, label);
    await beforeLoad?.(page);
    await page.goto(`${this.origin}${path}`);
    return page;
  }

  /** Holds the answer to a window's next emit of an event (delivered to the pages at once) until
   * the returned function is called: a send still on its way. */
  holdNextEmit(window: string, name: string): () => void {
    let release = () => {};
    const answered = new Promise<void>((resolve) => (release = resolve));
    this.heldEmits.push({ window, name, answered });
    return release;
  }

  /** The calls one window made, of one kind, in order. */
  callsOf(window: string, kind?: HostCall['kind']): HostCall[] {
    return this.calls.filter((c) => c.window === window && (kind === undefined || c.kind === kind));
  }

  /** Delivers an event from the native side to one window's page. */
  async inject(window: string, event: string, payload: unknown): Promise<void> {
    await Promise.all(
      [...this.windows]
        .filter(([, label]) => label === window)
        .map(([page]) => deliver(page, event, payload)),
    );
  }

  async setFocus(window: string, focused: boolean): Promise<void> {
    for (const [page, label] of this.windows) {
      if (label === window) await page.evaluate((f) => (window as any).__fenkMockFocus(f), focused);
    }
  }

  /** An operating-system file drag over one window's page; positions in physical pixels. */
  async dragDrop(
    window: string,
    event: {
      type: 'enter' | 'over' | 'leave' | 'drop';
      paths?: string[];
      position?: { x: number; y: number };
    },
  ): Promise<void> {
    for (const [page, label] of this.windows) {
      if (label === window)
        await page.evaluate((e) => (window as any).__fenkMockDragDrop(e), event);
    }
  }

  private async handle(page: Page, { kind, name, args }: Request): Promise<Reply> {
    const window = this.windows.get(page) ?? 'unknown';
    this.calls.push({ window, kind, name, args });
    if (kind === 'emit') {
      await Promise.all([...this.windows.keys()].map((p) => deliver(p, name, args)));
      const held = this.heldEmits.findIndex((h) => h.window === window && h.name === name);
      if (held >= 0) await this.heldEmits.splice(held, 1)[0]!.answered;
      return { value: null };
    }
    const key = kind === 'dialog' ? OPEN_DIALOG : kind === 'stat' ? STAT : name;
    const answered = (kind === 'dialog' || kind === 'stat') && key in this.answers;
    if (kind !== 'invoke' && !answered) return { value: null };
    if (!(key in this.answers)) return { refusal: `Unknown command: ${name}` };
    const answer = this.answers[key];
    try {
      const value = typeof answer === 'function' ? await answer(args, window) : answer;
      return value instanceof Refusal ? { refusal: value.refusal } : { value };
    } catch (error) {
      return { refusal: String(error) };
    }
  }
}

async function deliver(page: Page, event: string, payload: unknown): Promise<void> {
  if (page.isClosed()) return;
  await page.evaluate(([e, p]) => (window as any).__fenkMockDeliver?.(e, p), [
    event,
    payload,
  ] as const);
}
