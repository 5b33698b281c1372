// The page's only way to write the stored settings: one chain of read-modify-write updates, so
// two writers (the settings dialog, the pins) never undo each other's keys.
//
// The floating F stores its material natively (`set_f_theme`), outside this chain. A material
// announced while an update is between its read and its save's answer may already be on disk
// under the record this update read, so the update carries the announced material, and saves
// once more when the announcement came after its save was sent.

import { invoke, listen } from '../host/host';
import type { CommandName } from '../host/bridge-names';
import type { Unlisten } from '../host/host';
import {
  F_MATERIALS,
  readAppSettings,
  UNREADABLE_SETTINGS,
  type AppSettings,
  type FMaterial,
} from './app-settings';

export { UNREADABLE_SETTINGS };

export type StoredSettings = Record<string, unknown>;
/** Given the stored record as the pages read it; answers the keys to replace. */
export type SettingsChange = (stored: AppSettings) => Partial<AppSettings> | StoredSettings;
type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export interface SettingsWriterDeps {
  invoke: Invoke;
  /** Announcements of the floating F's material (`f-theme-changed`). */
  listenMaterial?: (handler: (material: unknown) => void) => Unlisten;
}

/** A chain of its own; the page uses the one below. */
export function createSettingsWriter({ invoke: call, listenMaterial }: SettingsWriterDeps) {
  let chain: Promise<unknown> = Promise.resolve();

  async function runUpdate(change: SettingsChange): Promise<StoredSettings> {
    let announced: FMaterial | null = null;
    const stop = listenMaterial?.((material) => {
      if (F_MATERIALS.includes(material as FMaterial)) announced = material as FMaterial;
    });
    try {
      const stored = await call('get_settings');
      const read = readAppSettings(stored);
      if (!read) throw UNREADABLE_SETTINGS;
      const record: StoredSettings = { ...(stored as StoredSettings), ...change(read) };
      const heardBeforeSave: FMaterial | null = announced;
      if (heardBeforeSave !== null) record.fTheme = heardBeforeSave;
      await call('save_settings', { settings: record });
      const heardAfter: FMaterial | null = announced;
      if (heardAfter !== null && heardAfter !== record.fTheme) {
        record.fTheme = heardAfter;
        await call('save_settings', { settings: record });
      }
      return record;
    } finally {
      stop?.();
    }
  }

  return function updateStoredSettings(change: SettingsChange): Promise<StoredSettings> {
    const update = chain.then(() => runUpdate(change));
    // The next update waits for this one whether it succeeded or failed.
    chain = update.catch(() => {});
    return update;
  };
}

/** Reads the stored record afresh, lays the changed keys over it and saves the whole record. */
export const updateStoredSettings = createSettingsWriter({
  invoke: (command, args) => invoke(command, args),
  listenMaterial: (handler) => listen('f-theme-changed', handler),
});
