// The main window's docks, kept fresh: loaded at start, every 10 seconds and whenever the window
// gains focus, and after each pin or unpin. Loads never overlap; the requests made while one runs
// collapse into one more load after it.

import { sameFolder } from '../../paths/folder-paths';
import type { HistoryEntry } from '../../history/history-entry';
import type { SettingsChange } from '../../settings/stored-settings';
import { checkDocksExist, loadDockSet, type Invoke } from './dock-loading';
import { EMPTY_DOCK_SET, orderedDocks, type Dock, type DockSet } from './dock-model';

export const DOCK_REFRESH_MS = 10_000;
export const MAX_PINS = 9;

export interface DockStoreSnapshot {
  docks: DockSet;
  ordered: readonly Dock[];
  history: readonly HistoryEntry[];
  /** The stored pins as last loaded, unchanged. */
  pinned: readonly unknown[];
  /** Folder key → whether it exists; a folder it does not know counts as present. */
  existence: ReadonlyMap<string, boolean>;
}

export interface DockStoreDeps {
  invoke: Invoke;
  updateSettings(change: SettingsChange): Promise<unknown>;
  /** Subscribes to the window's focus changes. */
  onFocusChanged(handler: (focused: boolean) => void): () => void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface DockStore {
  getSnapshot(): DockStoreSnapshot;
  subscribe(listener: () => void): () => void;
  refresh(): Promise<void>;
  pin(path: string): Promise<void>;
  unpin(path: string): Promise<void>;
  /** Loads now and keeps loading until the returned function is called. */
  start(): () => void;
}

const isSameFolder = (entry: unknown, path: string) =>
  typeof entry === 'string' && sameFolder(entry, path);

export function createDockStore(deps: DockStoreDeps): DockStore {
  let snapshot: DockStoreSnapshot = {
    docks: EMPTY_DOCK_SET,
    ordered: [],
    history: [],
    pinned: [],
    existence: new Map(),
  };
  let live = false;
  let loading = false;
  let wanted = false;
  const listeners = new Set<() => void>();

  function change(next: Partial<DockStoreSnapshot>): void {
    snapshot = { ...snapshot, ...next };
    for (const listener of [...listeners]) listener();
  }

  async function refresh(): Promise<void> {
    if (loading) {
      wanted = true;
      return;
    }
    loading = true;
    try {
      const loaded = await loadDockSet(deps.invoke);
      if (!live) return;
      change({
        docks: loaded.set,
        ordered: orderedDocks(loaded.set),
        history: loaded.history,
        pinned: loaded.pins,
      });
      const folders = [...loaded.set.pinned, ...loaded.set.recent];
      if (folders.length === 0) return;
      const existence = await checkDocksExist(deps.invoke, folders);
      if (live) change({ existence });
    } finally {
      loading = false;
      if (wanted && live) {
        wanted = false;
        void refresh();
      }
    }
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    refresh,
    async pin(path) {
      if (snapshot.pinned.some((pin) => isSameFolder(pin, path))) return;
      try {
        await deps.updateSettings((stored) => {
          const pins = stored.pinnedDestinations;
          if (pins.some((pin) => isSameFolder(pin, path))) return { pinnedDestinations: pins };
          return { pinnedDestinations: [...pins, path].slice(0, MAX_PINS) };
        });
      } catch {
        return;
      }
      await refresh();
    },
    async unpin(path) {
      try {
        await deps.updateSettings((stored) => ({
          pinnedDestinations: stored.pinnedDestinations.filter((pin) => !isSameFolder(pin, path)),
        }));
      } catch {
        return;
      }
      await refresh();
    },
    start() {
      live = true;
      void refresh();
      const timer = deps.setInterval(() => void refresh(), DOCK_REFRESH_MS);
      const stopFocus = deps.onFocusChanged((focused) => {
        if (focused) void refresh();
      });
      return () => {
        live = false;
        deps.clearInterval(timer);
        stopFocus();
      };
    },
  };
}
