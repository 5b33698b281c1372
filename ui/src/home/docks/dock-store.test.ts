import { describe, expect, it, vi } from 'vitest';
import { createSettingsWriter } from '../../settings/stored-settings';
import { createDockStore, DOCK_REFRESH_MS } from './dock-store';

/** A host whose answers the test holds back until it releases them. */
function heldHost(settings: Record<string, unknown>) {
  const calls: string[] = [];
  const held: (() => void)[] = [];
  let holding = false;
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
    calls.push(command);
    if (holding) await new Promise<void>((resolve) => held.push(resolve));
    switch (command) {
      case 'get_settings':
        return structuredClone(settings);
      case 'save_settings':
        Object.assign(settings, args?.settings);
        return null;
      case 'get_transfer_history':
        return [];
      case 'list_volumes':
        return [];
      case 'describe_paths':
        return (args?.paths as string[]).map((path) => ({ path, exists: path !== '/gone' }));
    }
    throw `Unknown command: ${command}`;
  });
  return {
    invoke,
    calls,
    hold: () => void (holding = true),
    release: () => {
      holding = false;
      for (const resolve of held.splice(0)) resolve();
    },
  };
}

function storeWith(settings: Record<string, unknown>) {
  const host = heldHost(settings);
  let focus: (focused: boolean) => void = () => {};
  let tick: () => void = () => {};
  const store = createDockStore({
    invoke: host.invoke,
    updateSettings: createSettingsWriter({ invoke: host.invoke }),
    onFocusChanged: (handler) => {
      focus = handler;
      return () => {};
    },
    setInterval: (run, ms) => {
      expect(ms).toBe(DOCK_REFRESH_MS);
      tick = run;
      return 1;
    },
    clearInterval: () => {},
  });
  return { store, host, focus: (f: boolean) => focus(f), tick: () => tick() };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const loads = (calls: string[]) =>
  calls.filter((command) => command === 'get_transfer_history').length;

describe('DockStore', () => {
  it('loads the docks and which of their folders are gone', async () => {
    const { store } = storeWith({ pinnedDestinations: ['/here', '/gone'] });
    store.start();
    await flush();
    const snapshot = store.getSnapshot();
    expect(snapshot.ordered.map((dock) => dock.path)).toEqual(['/here', '/gone']);
    expect([...snapshot.existence]).toEqual([
      ['/here', true],
      ['/gone', false],
    ]);
  });

  it('collapses the timer, a focus and a refresh during a load into exactly one more load', async () => {
    const { store, host, focus, tick } = storeWith({ pinnedDestinations: [] });
    host.hold();
    store.start();
    tick();
    focus(true);
    focus(false);
    void store.refresh();
    host.release();
    for (let i = 0; i < 5; i++) await flush();
    expect(loads(host.calls)).toBe(2);
  });

  it('pins at most nine folders, each once, and unpins every spelling of a folder', async () => {
    const nine = Array.from({ length: 9 }, (_, i) => `/p${i}`);
    const settings: Record<string, unknown> = { pinnedDestinations: [...nine], keepAwake: true };
    const { store } = storeWith(settings);
    store.start();
    await flush();
    await store.pin('/tenth');
    expect(settings.pinnedDestinations).toEqual(nine);

    settings.pinnedDestinations = ['/a', '/b/'];
    await store.refresh();
    await Promise.all([store.pin('/c'), store.pin('/c')]);
    expect(settings.pinnedDestinations).toEqual(['/a', '/b/', '/c']);
    await store.unpin('/b');
    expect(settings.pinnedDestinations).toEqual(['/a', '/c']);
    expect(settings.keepAwake).toBe(true);
  });

  it('stores nothing from a load that ends after the window went away', async () => {
    const { store, host } = storeWith({ pinnedDestinations: ['/a'] });
    host.hold();
    const stop = store.start();
    stop();
    host.release();
    await flush();
    expect(store.getSnapshot().ordered).toEqual([]);
  });
});
