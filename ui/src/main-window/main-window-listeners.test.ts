import { describe, expect, it, vi } from 'vitest';
import { installFakeHost, Refused } from '../../tests/support/fake-host';
import { invoke } from '../host/host';
import type { CopyOrchestrator } from './copy-orchestrator';
import type { HandOver } from './hand-over';
import { NO_SELECTION_HINT, startMainWindowListeners } from './main-window-listeners';

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
};

function setup(answers: Record<string, unknown> = {}) {
  const fake = installFakeHost('main', { show_main_window: null, ...answers });
  const orchestrator = {
    getState: () => ({ copyKey: 3 }),
    pause: vi.fn(),
    resume: vi.fn(),
    cancel: vi.fn(),
    retryFailed: vi.fn(async () => {}),
    notifyToast: vi.fn(),
    homeChoices: () => ({ symlinkMode: true, privacyGuard: false }),
    homeChoicesSeeded: async () => {},
    copyFromQuickRoute: vi.fn(),
  };
  const handOver = { receive: vi.fn(), claimWaiting: vi.fn(), stop: vi.fn() } satisfies HandOver;
  const deps = {
    invoke: (command: Parameters<typeof invoke>[0], args?: Record<string, unknown>) =>
      invoke(command, args),
    orchestrator: orchestrator as unknown as CopyOrchestrator,
    handOver,
    resendSnapshot: vi.fn(),
    stageFiles: vi.fn(),
    selectHome: vi.fn(),
  };
  const stop = startMainWindowListeners(deps);
  return { fake, orchestrator, handOver, deps, stop };
}

describe("the main window's listeners", () => {
  it.each([
    ['pause', { action: 'pause', copyKey: 3 }, 'pause'],
    ['resume', { action: 'resume', copyKey: 3 }, 'resume'],
    ['cancel', { action: 'cancel', copyKey: 3 }, 'cancel'],
    ['the previous copy', { action: 'cancel', copyKey: 2 }, null],
    ['"stop"', { action: 'stop', copyKey: 3 }, null],
  ] as const)('steer the copy from the floating F: %s', (_name, payload, acted) => {
    const t = setup();
    t.fake.raise('launcher-control', payload);
    for (const action of ['pause', 'resume', 'cancel'] as const) {
      expect(t.orchestrator[action]).toHaveBeenCalledTimes(action === acted ? 1 : 0);
    }
  });

  it("retry a receipt's failed files for the floating F, to the recorded folder when the override is blank", () => {
    const t = setup();
    t.fake.raise('launcher-retry-failed', { transferId: '007' });
    t.fake.raise('launcher-retry-failed', { transferId: 7 });
    t.fake.raise('launcher-retry-failed', { transferId: '12', destinationOverride: '  ' });
    expect(t.orchestrator.retryFailed.mock.calls).toEqual([['12', null, false]]);
  });

  it("start the quick route's choice with Home's choices where the picker sent none", async () => {
    const t = setup();
    t.fake.raise('quick-route-selected', { destination: '/mnt/b', files: ['/a'] });
    await settle();
    expect(t.orchestrator.copyFromQuickRoute).toHaveBeenCalledWith({
      destination: '/mnt/b',
      files: ['/a'],
      options: { symlinkMode: true, privacyGuard: false },
    });
  });

  it("hold the quick route's choice until Home's choices hold the stored settings", async () => {
    const t = setup();
    let seed = () => {};
    const seeded = new Promise<void>((resolve) => (seed = resolve));
    Object.assign(t.orchestrator, { homeChoicesSeeded: () => seeded });
    t.fake.raise('quick-route-selected', { destination: '/mnt/b', files: ['/a'] });
    await settle();
    expect(t.orchestrator.copyFromQuickRoute).not.toHaveBeenCalled();
    seed();
    await settle();
    expect(t.orchestrator.copyFromQuickRoute).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['pending files', ['/a', '/b'], true],
    ['no pending files', [], false],
    ['a refused call', new Refused('gone'), false],
  ])('open the quick route in Fenk with %s', async (_name, answer, shown) => {
    const t = setup({ get_pending_route_files: answer });
    t.fake.raise('quick-route-open-copy', null);
    await settle();
    expect(t.deps.stageFiles).toHaveBeenCalledTimes(shown ? 1 : 0);
    expect(t.deps.selectHome).toHaveBeenCalledTimes(shown ? 1 : 0);
    expect(t.fake.commands().includes('show_main_window')).toBe(shown);
  });

  it.each([
    ['its message', { reason: 'noFiles', message: 'Nothing there.' }, 'Nothing there.'],
    ['no message', { reason: 'noFiles' }, NO_SELECTION_HINT],
  ])('tell of a hotkey press without a selection, with %s', (_name, payload, description) => {
    const t = setup();
    t.fake.raise('hotkey-no-selection', payload);
    expect(t.orchestrator.notifyToast).toHaveBeenCalledWith({
      title: 'No files detected',
      description,
    });
  });

  it('hand over, answer snapshot requests, claim a waiting batch, and stop together', () => {
    const t = setup();
    expect(t.handOver.claimWaiting).toHaveBeenCalledTimes(1);
    t.fake.raise('send-to-fenk', { files: ['/a'], source: 'hotkey' });
    t.fake.raise('launcher-snapshot-request', null);
    expect(t.handOver.receive).toHaveBeenCalledWith({ files: ['/a'], source: 'hotkey' });
    expect(t.deps.resendSnapshot).toHaveBeenCalledTimes(1);
    t.stop();
    expect(t.handOver.stop).toHaveBeenCalled();
    t.fake.raise('launcher-snapshot-request', null);
    t.fake.raise('launcher-control', { action: 'pause', copyKey: 3 });
    expect(t.deps.resendSnapshot).toHaveBeenCalledTimes(1);
    expect(t.orchestrator.pause).not.toHaveBeenCalled();
  });
});
