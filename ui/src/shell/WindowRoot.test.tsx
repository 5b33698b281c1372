import { render, screen, waitFor } from '@testing-library/react';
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
    await waitFor(() => expect(screen.getByText('picker')).toBeVisible());
    expect(screen.queryByRole('region', { name: /^Notifications/ })).toBeNull();
  });

  it.each(['main', 'anything else'])(
    'gives the window labelled %s the main application',
    (label) => {
      window.history.replaceState(null, '', '/');
      render(<WindowRoot label={label} />);
      expect(screen.getByText('main window app')).toBeVisible();
      expect(screen.getByRole('region', { name: /^Notifications/ })).toBeInTheDocument();
    },
  );

  it('returns the main window from any other path to "/", leaving no history entry', () => {
    window.history.replaceState(null, '', '/history/42');
    const entries = window.history.length;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<WindowRoot label="main" />);
    expect(window.location.pathname).toBe('/');
    expect(window.history.length).toBe(entries);
    expect(warn).toHaveBeenCalledWith('404: redirecting to home from', '/history/42');
    expect(screen.getByText('main window app')).toBeVisible();
  });
});
