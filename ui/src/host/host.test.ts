import { describe, expect, it, vi } from 'vitest';
import { Refused, installFakeHost } from '../../tests/support/fake-host';
import {
  NOT_HOSTED,
  currentWindowLabel,
  emit,
  hostWindow,
  invoke,
  isHosted,
  listen,
  onWindowFocusChanged,
  tryListen,
} from './host';

describe('without a host', () => {
  it('subscribes to nothing and refuses every command and window operation unsent', async () => {
    expect(isHosted()).toBe(false);
    const stop = listen('transfer-progress', vi.fn());
    expect(() => stop()).not.toThrow();
    expect(() => onWindowFocusChanged(vi.fn())()).not.toThrow();
    await expect(invoke('get_settings')).rejects.toBe(NOT_HOSTED);
    await expect(emit('quick-route-dismissed', null)).rejects.toBe(NOT_HOSTED);
    await expect(hostWindow.setTheme('dark')).rejects.toBe(NOT_HOSTED);
  });

  it('says that no subscription was made', () => {
    expect(tryListen('transfer-started', vi.fn())).toBeNull();
  });

  it('reads the window label as "main"', () => {
    expect(currentWindowLabel()).toBe('main');
  });
});

describe('with a host', () => {
  it('passes commands with their arguments and answers back', async () => {
    const { host } = installFakeHost('main', {
      describe_paths: (args: Record<string, unknown>) => args.paths,
    });
    await expect(invoke('describe_paths', { paths: ['/a'] })).resolves.toEqual(['/a']);
    expect(host.invoke).toHaveBeenCalledWith('describe_paths', { paths: ['/a'] });
  });

  it.each([
    ['a refusal text', 'Select files to check first.'],
    ['an action error', { kind: 'unavailable', message: 'The folder is gone.' }],
  ])('hands %s back unchanged', async (_name, refusal) => {
    installFakeHost('main', { open_destination_folder: new Refused(refusal) });
    await expect(invoke('open_destination_folder', { path: '/x' })).rejects.toEqual(refusal);
  });

  it('turns a host that throws into a refusal', async () => {
    const { host } = installFakeHost('main');
    host.setSize.mockImplementation(() => {
      throw new Error('window is gone');
    });
    await expect(hostWindow.setSize(480, 380)).rejects.toThrow('window is gone');
  });

  it('stops listening through the function the host returned', () => {
    const fake = installFakeHost('main');
    const handler = vi.fn();
    const stop = listen('f-theme-changed', handler);
    fake.raise('f-theme-changed', 'glass');
    stop();
    fake.raise('f-theme-changed', 'spatial');
    expect(handler.mock.calls).toEqual([['glass']]);
  });

  it('says whether a subscription is in place', () => {
    const fake = installFakeHost('main');
    const handler = vi.fn();
    const stop = tryListen('transfer-started', handler);
    fake.raise('transfer-started', { transferId: '1' });
    stop?.();
    fake.raise('transfer-started', { transferId: '2' });
    expect(handler.mock.calls).toEqual([[{ transferId: '1' }]]);

    fake.host.listen.mockImplementation(() => {
      throw new Error('bus closed');
    });
    expect(tryListen('transfer-started', handler)).toBeNull();
  });

  it.each([
    ['quick-route', 'quick-route'],
    ['main', 'main'],
    ['an empty label', ''],
    ['a label that is not text', 7],
  ])('reads the label %s', (_name, label) => {
    installFakeHost('main');
    Object.defineProperty(window, '__FENK_HOST__', {
      value: { ...window.__FENK_HOST__, label },
      configurable: true,
      writable: true,
    });
    expect(currentWindowLabel()).toBe(typeof label === 'string' && label ? label : 'main');
  });

  it('reads "main" when the label cannot be read', () => {
    installFakeHost('main');
    Object.defineProperty(window, '__FENK_HOST__', {
      value: Object.defineProperty({}, 'label', {
        get() {
          throw new Error('no metadata');
        },
      }),
      configurable: true,
      writable: true,
    });
    expect(currentWindowLabel()).toBe('main');
  });
});
