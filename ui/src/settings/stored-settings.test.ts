import { describe, expect, it } from 'vitest';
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
    const update = createSettingsWriter(call);
    const pin = (path: string) =>
      update((stored) => ({
        pinnedDestinations: [...(stored.pinnedDestinations as string[]), path],
      }));
    await Promise.all([pin('/a'), update(() => ({ keepAwake: true })), pin('/b')]);
    expect(saves.at(-1)).toEqual({ keepAwake: true, pinnedDestinations: ['/a', '/b'] });
  });

  it.each([null, [], 'text'])(
    'saves nothing when the stored record reads as %j',
    async (stored) => {
      const { call, saves } = fakeStore(stored);
      await expect(createSettingsWriter(call)(() => ({ a: 1 }))).rejects.toBe(UNREADABLE_SETTINGS);
      expect(saves).toEqual([]);
    },
  );

  it('goes on with the next update after a failed save', async () => {
    const { call, saves } = fakeStore({ a: 0 });
    const update = createSettingsWriter(call);
    const failed = update(() => ({ fail: true }));
    const next = update(() => ({ a: 2 }));
    await expect(failed).rejects.toBe('disk full');
    await expect(next).resolves.toEqual({ a: 2 });
    expect(saves).toEqual([{ a: 2 }]);
  });
});
