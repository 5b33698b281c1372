import { describe, expect, it, vi, type Mock } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import type { Unlisten } from '../host/host';
import {
  emitWindowEvent,
  launcherControlAction,
  listenWindowEvent,
  readLauncherSnapshot,
  readQuickRouteSelected,
  readRetryFailed,
} from './window-events';

describe('launcher-control', () => {
  it.each([
    ['pause for the current copy', { action: 'pause', copyKey: 3 }, 'pause'],
    ['resume for the current copy', { action: 'resume', copyKey: 3 }, 'resume'],
    ['cancel for the current copy', { action: 'cancel', copyKey: 3 }, 'cancel'],
    ['a command for the previous copy', { action: 'pause', copyKey: 2 }, null],
    ['a key sent as text', { action: 'pause', copyKey: '3' }, null],
    ['an unknown action', { action: 'stop', copyKey: 3 }, null],
    ['no payload', null, null],
    ['a list', ['pause', 3], null],
  ])('%s', (_name, payload, action) => {
    expect(launcherControlAction(payload, 3)).toBe(action);
  });
});

describe('launcher-retry-failed', () => {
  it.each([
    ['a plain id', { transferId: '1742' }, { transferId: '1742' }],
    ['the id 0', { transferId: '0' }, { transferId: '0' }],
    ['a leading zero', { transferId: '007' }, null],
    ['a number', { transferId: 7 }, null],
    ['an empty text', { transferId: '' }, null],
    ['no payload', undefined, null],
    [
      'an override kept untrimmed',
      { transferId: '5', destinationOverride: ' /mnt/b ' },
      { transferId: '5', destinationOverride: ' /mnt/b ' },
    ],
    ['a blank override', { transferId: '5', destinationOverride: '  ' }, { transferId: '5' }],
    [
      'an override that is not text',
      { transferId: '5', destinationOverride: 4 },
      { transferId: '5' },
    ],
    [
      'accept changed',
      { transferId: '5', acceptChanged: true },
      { transferId: '5', acceptChanged: true },
    ],
    ['accept changed as text', { transferId: '5', acceptChanged: 'true' }, { transferId: '5' }],
  ])('%s', (_name, payload, expected) => {
    expect(readRetryFailed(payload)).toEqual(
      expected && {
        destinationOverride: null,
        acceptChanged: false,
        ...expected,
      },
    );
  });
});

describe('quick-route-selected', () => {
  const home = { symlinkMode: true, privacyGuard: false };

  it.each([
    [
      "the picker's choice takes Home's options",
      { destination: '/mnt/b', files: ['/a'] },
      { symlinkMode: true, privacyGuard: false },
    ],
    [
      "the F's own choices win",
      { destination: '/mnt/b', files: ['/a'], options: { symlinkMode: false, privacyGuard: true } },
      { symlinkMode: false, privacyGuard: true },
    ],
    [
      'a workflow with Verified Delivery',
      {
        destination: '/mnt/b',
        files: ['/a'],
        options: {
          symlinkMode: false,
          privacyGuard: false,
          workflowId: 'w1',
          verifiedDelivery: true,
        },
      },
      { symlinkMode: false, privacyGuard: false, workflowId: 'w1', verifiedDelivery: true },
    ],
    [
      'options that are not booleans, an empty workflow and a Verified Delivery "yes"',
      {
        destination: '/mnt/b',
        files: ['/a'],
        options: { symlinkMode: 1, privacyGuard: 'on', workflowId: '', verifiedDelivery: 'yes' },
      },
      { symlinkMode: true, privacyGuard: false },
    ],
  ])('%s', (_name, payload, options) => {
    expect(readQuickRouteSelected(payload, home)).toEqual({
      destination: '/mnt/b',
      files: ['/a'],
      options,
    });
  });

  it.each([
    ['no payload', null],
    ['no destination', { files: ['/a'] }],
    ['an empty destination', { destination: '', files: ['/a'] }],
    ['files that are not a list', { destination: '/b', files: '/a' }],
    ['a file that is not text', { destination: '/b', files: ['/a', 3] }],
  ])('drops %s', (_name, payload) => {
    expect(readQuickRouteSelected(payload, home)).toBeNull();
  });
});

describe('launcher-snapshot', () => {
  it.each([
    ['an object with a numeric copyKey', { copyKey: 0, status: 'idle' }, true],
    ['a copyKey as text', { copyKey: '0' }, false],
    ['a copyKey that is not finite', { copyKey: Number.NaN }, false],
    ['no payload', null, false],
  ])('keeps %s: %s', (_name, payload, kept) => {
    expect(readLauncherSnapshot(payload)).toBe(kept ? payload : null);
  });
});

/** The fake host's listen, free to answer as a host that registers asynchronously. */
const asyncListen = (host: { listen: unknown }) => host.listen as Mock<() => unknown>;

describe('sending and listening', () => {
  it('ignores a failed send and a send without a host', async () => {
    expect(() => emitWindowEvent('quick-route-open-copy', null)).not.toThrow();
    const fake = installFakeHost('quick-route');
    fake.host.emit.mockRejectedValueOnce('bus closed');
    emitWindowEvent('launcher-control', { action: 'pause', copyKey: 1 });
    await Promise.resolve();
    expect(fake.host.emit).toHaveBeenCalledWith('launcher-control', {
      action: 'pause',
      copyKey: 1,
    });
  });

  it('hands payloads over until stopped, and survives a failed registration', () => {
    const fake = installFakeHost('main');
    const handler = vi.fn();
    const stop = listenWindowEvent('launcher-snapshot-request', handler);
    fake.raise('launcher-snapshot-request', null);
    stop();
    fake.raise('launcher-snapshot-request', null);
    expect(handler).toHaveBeenCalledTimes(1);

    fake.host.listen.mockImplementationOnce(() => {
      throw new Error('bus closed');
    });
    expect(() => listenWindowEvent('launcher-control', handler)()).not.toThrow();
  });

  it('removes a listener whose registration completes after the stop', async () => {
    const fake = installFakeHost('main');
    const removed = vi.fn();
    let complete: (stop: Unlisten) => void = () => {};
    asyncListen(fake.host).mockImplementationOnce(
      () => new Promise<Unlisten>((resolve) => (complete = resolve)),
    );
    const stop = listenWindowEvent('launcher-control', vi.fn());
    stop();
    complete(removed);
    await Promise.resolve();
    await Promise.resolve();
    expect(removed).toHaveBeenCalledTimes(1);
  });

  it('stops a listener registered late through the function its registration answered', async () => {
    const fake = installFakeHost('main');
    const removed = vi.fn();
    asyncListen(fake.host).mockImplementationOnce(async () => removed);
    const stop = listenWindowEvent('launcher-control', vi.fn());
    await Promise.resolve();
    await Promise.resolve();
    expect(removed).not.toHaveBeenCalled();
    stop();
    expect(removed).toHaveBeenCalledTimes(1);
  });
});
