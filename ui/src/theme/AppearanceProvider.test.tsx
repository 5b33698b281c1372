import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import { installDarkQuery } from '../../tests/support/media-query';
import { AppearanceProvider, useAppearance } from './AppearanceProvider';

const root = document.documentElement;

function Probe() {
  const { preference, resolved, setPreference } = useAppearance();
  return (
    <div>
      <output aria-label="appearance">{`${preference}/${resolved}`}</output>
      <button onClick={() => setPreference('dark')}>dark</button>
      <button onClick={() => setPreference('system')}>system</button>
    </div>
  );
}

const renderProbe = () =>
  render(
    <AppearanceProvider>
      <Probe />
    </AppearanceProvider>,
  );

const shown = () => screen.getByLabelText('appearance').textContent;
const marks = () => ({
  theme: root.getAttribute('data-theme'),
  dark: root.classList.contains('dark'),
  scheme: root.style.colorScheme,
});

/** A write of the key by the other window, as the storage event reports it. */
function otherWindowWrites(value: string | null) {
  if (value === null) localStorage.removeItem('fenk.theme');
  else localStorage.setItem('fenk.theme', value);
  window.dispatchEvent(new StorageEvent('storage', { key: 'fenk.theme', newValue: value }));
}

beforeEach(() => {
  root.removeAttribute('data-theme');
  root.className = '';
});

describe('AppearanceProvider', () => {
  it('starts from the stored preference and marks the root', () => {
    localStorage.setItem('fenk.theme', 'dark');
    installDarkQuery(false);
    renderProbe();
    expect(shown()).toBe('dark/dark');
    expect(marks()).toEqual({ theme: 'dark', dark: true, scheme: 'dark' });
  });

  it('rewrites an unknown stored word as "system" and follows the system', () => {
    localStorage.setItem('fenk.theme', 'blue');
    installDarkQuery(true);
    renderProbe();
    expect(shown()).toBe('system/dark');
    expect(localStorage.getItem('fenk.theme')).toBe('system');
  });

  it('writes nothing when nothing is stored', () => {
    renderProbe();
    expect(shown()).toBe('system/light');
    expect(localStorage.getItem('fenk.theme')).toBeNull();
  });

  it('follows the system while the preference is "system"', () => {
    const system = installDarkQuery(false);
    renderProbe();
    act(() => system.setDark(true));
    expect(shown()).toBe('system/dark');
    expect(marks().theme).toBe('dark');
    act(() => system.setDark(false));
    expect(marks()).toEqual({ theme: 'light', dark: false, scheme: 'light' });
  });

  it('takes the preference the other window stores, without writing it back', () => {
    installDarkQuery(false);
    renderProbe();
    act(() => otherWindowWrites('dark'));
    expect(shown()).toBe('dark/dark');
    act(() => otherWindowWrites('purple'));
    expect(shown()).toBe('system/light');
    expect(localStorage.getItem('fenk.theme')).toBe('purple');
    act(() => otherWindowWrites('light'));
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'fenk_route_recents' }));
    });
    expect(shown()).toBe('light/light');
  });

  it('stores a chosen preference and sets the native theme, none for "system"', async () => {
    const { host } = installFakeHost('main');
    renderProbe();
    await act(async () => screen.getByText('dark').click());
    expect(localStorage.getItem('fenk.theme')).toBe('dark');
    await act(async () => screen.getByText('system').click());
    expect(host.setTheme.mock.calls).toEqual([[null], ['dark'], [null]]);
  });

  it('ignores a native theme the host refuses', async () => {
    const { host } = installFakeHost('main');
    host.setTheme.mockRejectedValue('no window');
    renderProbe();
    await act(async () => screen.getByText('dark').click());
    expect(shown()).toBe('dark/dark');
  });

  it('keeps a chosen preference for the page when storage refuses access', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    renderProbe();
    expect(shown()).toBe('system/light');
    await act(async () => screen.getByText('dark').click());
    expect(shown()).toBe('dark/dark');
  });
});
