import { describe, expect, it } from 'vitest';
import { createSettingsStore, SAVE_DELAY_MS } from './settings-store';
import { createSettingsWriter } from './stored-settings';

/** A stored record behind get_settings and save_settings, a page clock, and the calls made. */
function harness(stored: Record<string, unknown> = {}) {
  let record: Record<string, unknown> = {
    conflictStrategy: 'prompt',
    speedCapMbps: 0,
    contextMenuEnabled: false,
    fTheme: 'glass',
    preAllocate: true,
    pinnedDestinations: ['/media/usb'],
    ...stored,
  };
  const calls: string[] = [];
  const saves: Record<string, unknown>[] = [];
  let failSaves = false;
  let held: Promise<boolean> | null = null;
  let now = 0;
  const timers = new Map<number, { at: number; run: () => void }>();
  let nextTimer = 0;
  const invoke = async (command: string, args?: Record<string, unknown>) => {
    calls.push(command);
    await Promise.resolve();
    if (command === 'get_settings') return structuredClone(record);
    if (command === 'save_settings') {
      const gate = held;
      held = null;
      if (gate ? await gate : failSaves) throw 'disk full';
      record = args!.settings as Record<string, unknown>;
      saves.push(record);
    }
    return null;
  };
  const store = createSettingsStore({
    invoke,
    updateStoredSettings: createSettingsWriter({ invoke }),
    setTimeout: (run, ms) => {
      timers.set(++nextTimer, { at: now + ms, run });
      return nextTimer;
    },
    clearTimeout: (handle) => void timers.delete(handle as number),
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    store,
    calls,
    saves,
    record: () => record,
    failSaves: (fail: boolean) => void (failSaves = fail),
    /** Keeps the next save_settings unanswered until the test settles it. */
    holdNextSave() {
      let settle!: (fail: boolean) => void;
      held = new Promise<boolean>((resolve) => (settle = resolve));
      return { fail: () => settle(true), succeed: () => settle(false) };
    },
    async advance(ms: number) {
      now += ms;
      for (const [id, timer] of [...timers]) {
        if (timer.at <= now) {
          timers.delete(id);
          timer.run();
        }
      }
      await settle();
    },
    settle,
  };
}

describe('SettingsStore', () => {
  it('shows the stored record over the defaults and "prompt" as "ask", and keeps the stored word', async () => {
    const h = harness({ keepAwake: true });
    await h.store.open();
    expect(h.store.getState().settings).toMatchObject({
      conflictStrategy: 'ask',
      keepAwake: true,
      notificationSounds: true,
    });
    h.store.update('keepAwake', false);
    await h.advance(SAVE_DELAY_MS);
    expect(h.record()).toMatchObject({ conflictStrategy: 'prompt', keepAwake: false });
  });

  it('makes one save of a burst of changes 100 ms apart, and keeps the keys it has no control for', async () => {
    const h = harness();
    await h.store.open();
    h.store.update('keepAwake', true);
    await h.advance(100);
    h.store.update('speedCapMbps', 100);
    await h.advance(SAVE_DELAY_MS - 1);
    expect(h.saves).toHaveLength(0);
    await h.advance(1);
    expect(h.saves).toEqual([
      expect.objectContaining({
        keepAwake: true,
        speedCapMbps: 100,
        fTheme: 'glass',
        preAllocate: true,
        pinnedDestinations: ['/media/usb'],
      }),
    ]);
    expect(h.store.getState().status).toBe('saved');
  });

  it('saves at once when the dialog closes', async () => {
    const h = harness();
    await h.store.open();
    h.store.update('runOnStartup', true);
    await h.advance(100);
    await h.store.close();
    expect(h.saves).toHaveLength(1);
    await h.advance(SAVE_DELAY_MS);
    expect(h.saves).toHaveLength(1);
  });

  it.each([
    ['turned on', [true], 'register_context_menu'],
    ['turned on and off again before the save', [true, false], null],
    ['turned on, saved, then off', [true, 'save', false], 'unregister_context_menu'],
  ] as const)(
    'touches the file manager entry only when its saved value changed: %s',
    async (_name, steps, last) => {
      const h = harness();
      await h.store.open();
      for (const step of steps) {
        if (step === 'save') await h.advance(SAVE_DELAY_MS);
        else h.store.update('contextMenuEnabled', step);
      }
      await h.advance(SAVE_DELAY_MS);
      const entryCalls = h.calls.filter((call) => call.endsWith('context_menu'));
      expect(entryCalls.at(-1) ?? null).toBe(last);
      expect(h.saves.length).toBeGreaterThan(0);
    },
  );

  it('keeps the keys of a failed save and saves them with the next change', async () => {
    const h = harness();
    await h.store.open();
    h.failSaves(true);
    h.store.update('keepAwake', true);
    await h.advance(SAVE_DELAY_MS);
    expect(h.store.getState().status).toBe('error');
    await h.advance(SAVE_DELAY_MS * 3);
    expect(h.store.getState().status).toBe('error');
    h.failSaves(false);
    h.store.update('autoSanitize', true);
    await h.advance(SAVE_DELAY_MS);
    expect(h.saves).toEqual([expect.objectContaining({ keepAwake: true, autoSanitize: true })]);
    expect(h.store.getState().status).toBe('saved');
  });

  it('never loses a change made while another is being saved', async () => {
    const h = harness();
    await h.store.open();
    h.store.update('keepAwake', true);
    await h.advance(SAVE_DELAY_MS - 1);
    const first = h.store.save();
    h.store.update('speedCapMbps', 250);
    await first;
    await h.advance(SAVE_DELAY_MS);
    expect(h.record()).toMatchObject({ keepAwake: true, speedCapMbps: 250 });
  });

  it.each([
    ['with a key of its own still unsaved', { autoSanitize: true }, 'error'],
    ['with nothing else unsaved', {}, 'saved'],
  ] as const)(
    'puts back no key of a failed save that a later save already carries: %s',
    async (_name, alsoChanged, statusAfterLaterSave) => {
      const h = harness();
      await h.store.open();
      const slow = h.holdNextSave();
      h.store.update('keepAwake', true);
      for (const [key, value] of Object.entries(alsoChanged)) {
        h.store.update(key as 'autoSanitize', value);
      }
      await h.advance(SAVE_DELAY_MS);
      h.store.update('keepAwake', false);
      await h.advance(SAVE_DELAY_MS);
      slow.fail();
      await h.settle();
      expect(h.record()).toMatchObject({ keepAwake: false });
      expect(h.store.getState().status).toBe(statusAfterLaterSave);
      await h.store.close();
      expect(h.record()).toMatchObject({ keepAwake: false, ...alsoChanged });
      expect(h.store.getState()).toMatchObject({
        settings: expect.objectContaining({ keepAwake: false, ...alsoChanged }),
        status: 'saved',
      });
    },
  );

  it('shows a change whose save is still running when the dialog opens again', async () => {
    const h = harness();
    await h.store.open();
    h.store.update('keepAwake', true);
    const slow = h.holdNextSave();
    const closing = h.store.close();
    await h.settle();
    await h.store.open();
    expect(h.store.getState().settings.keepAwake).toBe(true);
    slow.succeed();
    await closing;
    expect(h.record()).toMatchObject({ keepAwake: true });
    expect(h.store.getState().settings.keepAwake).toBe(true);
  });

  // The main window reads the settings for the next copy once the close has ended: a save the
  // timer started just before the close must be in the record by then.
  it.each([
    ['with nothing else pending', []],
    ['with another change pending', [['keepAwake', true]]],
  ] as const)(
    'ends the close only after a save that was already running: %s',
    async (_name, alsoChanged) => {
      const h = harness();
      await h.store.open();
      const slow = h.holdNextSave();
      h.store.update('autoSanitize', true);
      await h.advance(SAVE_DELAY_MS);
      expect(h.calls.at(-1)).toBe('save_settings');
      for (const [key, value] of alsoChanged) h.store.update(key, value);
      const readAfterClose = h.store.close().then(() => h.record());
      await h.settle();
      slow.succeed();
      expect(await readAfterClose).toMatchObject({
        autoSanitize: true,
        ...Object.fromEntries(alsoChanged),
      });
    },
  );

  it('retries a failed save with the kept keys', async () => {
    const h = harness();
    await h.store.open();
    h.failSaves(true);
    h.store.update('floatingFEnabled', true);
    await h.advance(SAVE_DELAY_MS);
    h.failSaves(false);
    await h.store.retry();
    expect(h.record()).toMatchObject({ floatingFEnabled: true });
    expect(h.store.getState().status).toBe('saved');
  });

  it('saves nothing of a change still waiting when the page goes away', async () => {
    const h = harness();
    await h.store.open();
    h.store.update('keepAwake', true);
    h.store.dispose();
    await h.advance(SAVE_DELAY_MS);
    expect(h.saves).toEqual([]);
  });
});
