import { describe, expect, it } from 'vitest';
import type { AppSettings } from './app-settings';
import { createSettingsWriter, UNREADABLE_SETTINGS } from './stored-settings';

function fakeStore(initial: unknown) {
  let stored = initial;
  const saves: unknown[] = [];
  const call = async (command: string, args?: Record<string, unknown>) => {
    await Promise.resolve();
    if (command === 'get_settings') return stored;
    if (command === 'save_settings') {
      if ((args?.settings as { fail?: boolean }).fail) throw 'disk full';
      saves.push(args?.settings);
      stored = args?.settings;
      return null;
    }
    throw `Unknown command: ${command}`;
  };
  return { call, saves };
}

describe('updateStoredSettings', () => {
  it('orders updates, so a later one reads what the earlier one saved', async () => {
    const { call, saves } = fakeStore({ keepAwake: false, pinnedDestinations: [] });
    const update = createSettingsWriter({ invoke: call });
    const pin = (path: string) =>
      update((stored) => ({
        pinnedDestinations: [...stored.pinnedDestinations, path],
      }));
    await Promise.all([pin('/a'), update(() => ({ keepAwake: true })), pin('/b')]);
    expect(saves.at(-1)).toEqual({ keepAwake: true, pinnedDestinations: ['/a', '/b'] });
  });

  it.each([null, [], 'text'] as unknown[])(
    'saves nothing when the stored record reads as %j',
    async (stored) => {
      const { call, saves } = fakeStore(stored);
      await expect(createSettingsWriter({ invoke: call })(() => ({ a: 1 }))).rejects.toBe(
        UNREADABLE_SETTINGS,
      );
      expect(saves).toEqual([]);
    },
  );

  it('goes on with the next update after a failed save', async () => {
    const { call, saves } = fakeStore({ a: 0 });
    const update = createSettingsWriter({ invoke: call });
    const failed = update(() => ({ fail: true }));
    const next = update(() => ({ a: 2 }));
    await expect(failed).rejects.toBe('disk full');
    await expect(next).resolves.toEqual({ a: 2 });
    expect(saves).toEqual([{ a: 2 }]);
  });
});

describe("the floating F's material during an update", () => {
  // The F stores its material natively and announces it; the announcement reaches the page at
  // some point of the update's read, save and answer.
  function withAnnouncement(at: 'before save' | 'during save' | 'never') {
    let stored: Record<string, unknown> = { keepAwake: false, fTheme: 'titanium' };
    let announce: ((material: unknown) => void) | null = null;
    const saves: Record<string, unknown>[] = [];
    const fTheme = (material: string) => {
      stored = { ...stored, fTheme: material };
      announce?.(material);
    };
    const call = async (command: string, args?: Record<string, unknown>) => {
      await Promise.resolve();
      if (command === 'get_settings') {
        const read = structuredClone(stored);
        if (at === 'before save') fTheme('glass');
        return read;
      }
      const record = args?.settings as Record<string, unknown>;
      saves.push(record);
      stored = record;
      if (at === 'during save' && saves.length === 1) fTheme('spatial');
      return null;
    };
    const update = createSettingsWriter({
      invoke: call,
      listenMaterial: (handler) => {
        announce = handler;
        return () => void (announce = null);
      },
    });
    return { update, saves, stored: () => stored };
  }

  it.each([
    ['announced before the save is sent', 'before save', 'glass', 1],
    ['announced while the save runs', 'during save', 'spatial', 2],
    ['not announced', 'never', 'titanium', 1],
  ] as const)('keeps the newest material when %s', async (_name, at, material, saveCount) => {
    const { update, saves, stored } = withAnnouncement(at);
    await update((): Partial<AppSettings> => ({ keepAwake: true }));
    expect(stored()).toEqual({ keepAwake: true, fTheme: material });
    expect(saves).toHaveLength(saveCount);
  });
});
