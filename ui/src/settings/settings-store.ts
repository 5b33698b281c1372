// The Settings dialog's record and its saving. A change shows at once and is saved 400 ms after
// the last one (a burst makes one save), at once when the dialog closes, and again by Retry after
// a failure. Keys changed while a save runs wait for the next save; keys of a failed save go back
// unless the user changed them since (a later save may already carry the newer value), so no
// change is lost and none is undone while the page lives.

import type { CommandName } from '../host/bridge-names';
import { readConflictPolicy } from '../transfer/conflict-policy';
import { DEFAULT_SETTINGS, readAppSettings, type AppSettings } from './app-settings';
import type { SettingsChange, StoredSettings } from './stored-settings';

export const SAVE_DELAY_MS = 400;

export type SaveStatus = 'idle' | 'saving' | 'saved' | 'error';

export interface SettingsStoreState {
  settings: AppSettings;
  status: SaveStatus;
}

type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface SettingsStoreDeps {
  invoke: Invoke;
  updateStoredSettings(change: SettingsChange): Promise<StoredSettings>;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface SettingsStore {
  getState(): SettingsStoreState;
  subscribe(listener: () => void): () => void;
  /** The dialog opens: the record is read afresh and the status starts over. */
  open(): Promise<void>;
  update<K extends keyof AppSettings>(key: K, value: AppSettings[K]): void;
  /** Saves what is pending now; resolves when that save has ended. */
  save(): Promise<void>;
  retry(): Promise<void>;
  /** The dialog closes: what is pending is saved at once. Resolves once every save started so
   * far has ended, so that a read of the settings after it sees them all. */
  close(): Promise<void>;
  /** The page goes away: a change still waiting for its timer is not saved. */
  dispose(): void;
}

/** Shown in the dialog: the stored record over the defaults, the conflict word as a policy. */
function shownRecord(stored: AppSettings): AppSettings {
  return { ...stored, conflictStrategy: readConflictPolicy(stored.conflictStrategy) };
}

export function createSettingsStore(deps: SettingsStoreDeps): SettingsStore {
  let state: SettingsStoreState = { settings: DEFAULT_SETTINGS, status: 'idle' };
  let pending: Partial<AppSettings> = {};
  /** Counts the user's changes; `changedAt` notes the count at each key's newest change. */
  let changes = 0;
  const changedAt = new Map<string, number>();
  let timer: unknown = null;
  /** The keys each running save has taken. */
  const running = new Set<Partial<AppSettings>>();
  /** The saves that have not ended yet. */
  const unfinished = new Set<Promise<void>>();
  let contextMenuKnown = DEFAULT_SETTINGS.contextMenuEnabled;
  let opening = 0;
  const listeners = new Set<() => void>();

  function change(next: Partial<SettingsStoreState>): void {
    state = { ...state, ...next };
    for (const listener of [...listeners]) listener();
  }

  function stopTimer(): void {
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
  }

  function save(): Promise<void> {
    if (Object.keys(pending).length === 0) return Promise.resolve();
    const saving = saveTaken();
    unfinished.add(saving);
    void saving.finally(() => unfinished.delete(saving));
    return saving;
  }

  async function saveTaken(): Promise<void> {
    const taken = pending;
    const takenAt = changes;
    pending = {};
    stopTimer();
    running.add(taken);
    change({ status: 'saving' });
    try {
      const saved = readAppSettings(await deps.updateStoredSettings(() => taken));
      running.delete(taken);
      const contextMenu = saved?.contextMenuEnabled ?? contextMenuKnown;
      if (contextMenu !== contextMenuKnown) {
        contextMenuKnown = contextMenu;
        deps
          .invoke(contextMenu ? 'register_context_menu' : 'unregister_context_menu')
          .catch(() => {});
      }
      const unsaved = Object.keys(pending).length > 0;
      if (running.size === 0 && (state.status !== 'error' || !unsaved)) {
        change({ status: 'saved' });
      }
    } catch {
      running.delete(taken);
      const unchanged = Object.entries(taken).filter(
        ([key]) => (changedAt.get(key) ?? 0) <= takenAt,
      );
      pending = { ...Object.fromEntries(unchanged), ...pending };
      change({ status: 'error' });
    }
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    async open() {
      const ticket = ++opening;
      // The record read may predate the saves of keys still pending, being saved or changed
      // during the read: those stay as the user set them.
      const changesAtRead = changes;
      const unsaved = new Set([pending, ...running].flatMap((keys) => Object.keys(keys)));
      change({ status: 'idle' });
      try {
        const stored = readAppSettings(await deps.invoke('get_settings'));
        if (!stored || ticket !== opening) return;
        contextMenuKnown = stored.contextMenuEnabled;
        const mine = [...changedAt]
          .filter(([key, at]) => unsaved.has(key) || at > changesAtRead)
          .map(([key]) => [key, state.settings[key as keyof AppSettings]]);
        change({ settings: { ...shownRecord(stored), ...Object.fromEntries(mine) } });
      } catch {
        // The dialog shows what it showed last; saves read the record afresh anyway.
      }
    },
    update(key, value) {
      change({ settings: { ...state.settings, [key]: value } });
      pending = { ...pending, [key]: value };
      changedAt.set(key, ++changes);
      stopTimer();
      timer = deps.setTimeout(() => {
        timer = null;
        void save();
      }, SAVE_DELAY_MS);
    },
    save,
    retry: save,
    async close() {
      await save();
      // A save the timer started just before the close may still be waiting for its answer.
      await Promise.all([...unfinished]);
    },
    dispose: stopTimer,
  };
}
