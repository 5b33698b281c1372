import { act, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import { WindowRoot } from './WindowRoot';

vi.mock('../main-window/MainWindowApp', () => ({ MainWindowApp: () => <p>main window app</p> }));
vi.mock('../quick-route/picker/QuickRoutePicker', () => ({
  QuickRoutePicker: () => <p>picker</p>,
}));

describe('WindowRoot', () => {
  it('gives the quick-route window its own root, without toasts', async () => {
    installFakeHost('quick-route', { get_settings: {}, clear_f_region: null });
    render(<WindowRoot label="quick-route" />);
    // The first load of the window's chunk transforms it, which takes a while under the runner.
    await waitFor(() => expect(screen.getByText('picker')).toBeVisible(), { timeout: 10_000 });
    expect(screen.queryByRole('region', { name: /^Notifications/ })).toBeNull();
  });

  it('loads the quick-route window only once it is first shown', async () => {
    installFakeHost('quick-route', { get_settings: {}, clear_f_region: null });
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    try {
      const { container } = render(<WindowRoot label="quick-route" />);
      await new Promise((settle) => setTimeout(settle, 50));
      expect(container).toBeEmptyDOMElement();
      visibility.mockReturnValue('visible');
      act(() => {
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await waitFor(() => expect(screen.getByText('picker')).toBeVisible());
      // Hidden again, the window keeps what it loaded.
      visibility.mockReturnValue('hidden');
      act(() => {
        document.dispatchEvent(new Event('visibilitychange'));
      });
      expect(screen.getByText('picker')).toBeVisible();
    } finally {
      visibility.mockRestore();
    }
  });

  it('keeps the start-up screen while the main window loads', async () => {
    window.history.replaceState(null, '', '/');
    render(<WindowRoot label="main" />);
    expect(screen.getByRole('status')).toHaveTextContent('Starting Fenk');
    // The first load of the chunk transforms it, which takes a while under the test runner.
    expect(await screen.findByText('main window app', {}, { timeout: 10_000 })).toBeVisible();
    expect(screen.queryByText(/Starting Fenk/)).toBeNull();
  });

  it.each(['main', 'anything else'])(
    'gives the window labelled %s the main application',
    async (label) => {
      window.history.replaceState(null, '', '/');
      render(<WindowRoot label={label} />);
      expect(await screen.findByText('main window app')).toBeVisible();
      expect(screen.getByRole('region', { name: /^Notifications/ })).toBeInTheDocument();
    },
  );

  it('returns the main window from any other path to "/", leaving no history entry', async () => {
    window.history.replaceState(null, '', '/history/42');
    const entries = window.history.length;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<WindowRoot label="main" />);
    await screen.findByText('main window app');
    expect(window.location.pathname).toBe('/');
    expect(window.history.length).toBe(entries);
    expect(warn).toHaveBeenCalledWith('404: redirecting to home from', '/history/42');
  });
});
