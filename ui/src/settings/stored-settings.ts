// The page's only way to write the stored settings: one chain of read-modify-write updates, so
// two writers (the settings dialog, the pins) never undo each other's keys.

import { invoke } from '../host/host';
import type { CommandName } from '../host/bridge-names';

export type StoredSettings = Record<string, unknown>;
export type SettingsChange = (stored: StoredSettings) => StoredSettings;
type Invoke = (command: CommandName, args?: Record<string, unknown>) => Promise<unknown>;

export const UNREADABLE_SETTINGS = 'Stored settings could not be read; nothing was saved.';

/** A chain of its own; the page uses the one below. */
export function createSettingsWriter(call: Invoke) {
  let chain: Promise<unknown> = Promise.resolve();
  return function updateStoredSettings(change: SettingsChange): Promise<StoredSettings> {
    const update = chain.then(async () => {
      const stored = await call('get_settings');
      if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) {
        throw UNREADABLE_SETTINGS;
      }
      const record = { ...(stored as StoredSettings), ...change(stored as StoredSettings) };
      await call('save_settings', { settings: record });
      return record;
    });
    // The next update waits for this one whether it succeeded or failed.
    chain = update.catch(() => {});
    return update;
  };
}

/** Reads the stored record afresh, lays the changed keys over it and saves the whole record. */
export const updateStoredSettings = createSettingsWriter((command, args) => invoke(command, args));
