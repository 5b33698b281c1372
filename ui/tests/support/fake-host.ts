// An in-memory desktop host for component tests: answers commands from a table, records every
// call and lets the test raise events and focus changes.
import { vi } from 'vitest';
import type { FenkHostObject } from '../../src/host/host-object';

type Handler = (payload: unknown) => void;
export type FakeAnswer = unknown | ((args: Record<string, unknown>) => unknown);

/** A command's refusal. */
export class Refused {
  constructor(readonly refusal: unknown) {}
}

export function installFakeHost(label: string, answers: Record<string, FakeAnswer> = {}) {
  const listeners = new Map<string, Set<Handler>>();
  const focusHandlers = new Set<(focused: boolean) => void>();
  const dropHandlers = new Set<Handler>();
  const on = <T>(set: Set<T>, handler: T) => {
    set.add(handler);
    return () => void set.delete(handler);
  };
  const host = {
    label,
    platform: 'linux',
    invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
      if (!(command in answers)) throw `Unknown command: ${command}`;
      const answer = answers[command];
      const value = typeof answer === 'function' ? await answer(args) : answer;
      if (value instanceof Refused) throw value.refusal;
      return value;
    }),
    listen: vi.fn((event: string, handler: Handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      return on(listeners.get(event)!, handler);
    }),
    emit: vi.fn(async () => {}),
    onFocusChanged: vi.fn((handler: (focused: boolean) => void) => on(focusHandlers, handler)),
    onDragDrop: vi.fn((handler: Handler) => on(dropHandlers, handler)),
    minimize: vi.fn(async () => {}),
    toggleMaximize: vi.fn(async () => {}),
    close: vi.fn(async () => {}),
    setSize: vi.fn(async () => {}),
    setTheme: vi.fn(async () => {}),
    startDragging: vi.fn(async () => {}),
    openDialog: vi.fn(async (): Promise<string | string[] | null> => null),
    stat: vi.fn(async () => ({ isDirectory: true, isFile: false })),
  } satisfies FenkHostObject;
  window.__FENK_HOST__ = host;
  return {
    host,
    answers,
    /** The names of the commands invoked so far, in order. */
    commands: () => host.invoke.mock.calls.map(([command]) => command),
    raise: (event: string, payload: unknown) => {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    focus: (focused: boolean) => {
      for (const handler of [...focusHandlers]) handler(focused);
    },
    /** An operating-system file drag over the window, to the handlers still subscribed. */
    dragDrop: (event: unknown) => {
      for (const handler of [...dropHandlers]) handler(event);
    },
  };
}
