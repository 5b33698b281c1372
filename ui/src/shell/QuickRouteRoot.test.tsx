import { act, render, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Refused, installFakeHost } from '../../tests/support/fake-host';
import { QuickRouteRoot } from './QuickRouteRoot';

vi.mock('../quick-route/FloatingF', () => ({ FloatingF: () => <p>floating F</p> }));
vi.mock('../quick-route/picker/QuickRoutePicker', () => ({
  QuickRoutePicker: () => <p>picker</p>,
}));

/** Answers get_settings with each value in turn, the last one from then on. */
function settingsInTurn(...answers: unknown[]) {
  return () => (answers.length > 1 ? answers.shift() : answers[0]);
}

describe('QuickRouteRoot', () => {
  it('renders nothing until the settings answer', async () => {
    let answer: (value: unknown) => void = () => {};
    installFakeHost('quick-route', {
      get_settings: () => new Promise((resolve) => (answer = resolve)),
    });
    const { container } = render(<QuickRouteRoot />);
    expect(container).toBeEmptyDOMElement();
    await act(async () => answer({ floatingFEnabled: true }));
    expect(container).toHaveTextContent('floating F');
  });

  it.each([
    ['floatingFEnabled false', { floatingFEnabled: false }],
    ['floatingFEnabled missing', {}],
    ['floatingFEnabled not a boolean', { floatingFEnabled: 'yes' }],
    ['a refused read', new Refused('settings.json is locked')],
  ])('shows the picker at 480 x 380 after clearing the region: %s', async (_name, settings) => {
    const fake = installFakeHost('quick-route', { get_settings: settings, clear_f_region: null });
    const { container } = render(<QuickRouteRoot />);
    await waitFor(() => expect(container).toHaveTextContent('picker'));
    // The window is reshaped by an effect after the picker's render.
    await waitFor(() => expect(fake.host.setSize.mock.calls).toEqual([[480, 380]]));
    expect(fake.commands()).toEqual(['get_settings', 'clear_f_region']);
  });

  it('reads the switch again at every focus and reshapes each time it turns off', async () => {
    const fake = installFakeHost('quick-route', {
      get_settings: settingsInTurn(
        { floatingFEnabled: true },
        { floatingFEnabled: false },
        { floatingFEnabled: true },
        { floatingFEnabled: false },
      ),
      clear_f_region: new Refused('F region updates are restricted to the QuickRoute window'),
    });
    const { container } = render(<QuickRouteRoot />);
    await waitFor(() => expect(container).toHaveTextContent('floating F'));
    expect(fake.commands()).toEqual(['get_settings']);

    for (const expected of ['picker', 'floating F', 'picker']) {
      await act(async () => fake.focus(true));
      await waitFor(() => expect(container).toHaveTextContent(expected));
    }
    act(() => fake.focus(false));
    await waitFor(() => expect(fake.host.setSize).toHaveBeenCalledTimes(2));
    expect(fake.commands().filter((c) => c === 'get_settings')).toHaveLength(4);
    expect(fake.commands().filter((c) => c === 'clear_f_region')).toHaveLength(2);
  });

  it('keeps the newest answer when an older read answers late', async () => {
    const pending: Array<(value: unknown) => void> = [];
    const fake = installFakeHost('quick-route', {
      get_settings: () => new Promise((resolve) => pending.push(resolve)),
      clear_f_region: null,
    });
    const { container } = render(<QuickRouteRoot />);
    act(() => fake.focus(true));
    await act(async () => pending[1]!({ floatingFEnabled: true }));
    await act(async () => pending[0]!({ floatingFEnabled: false }));
    expect(container).toHaveTextContent('floating F');
    expect(fake.commands()).not.toContain('clear_f_region');
  });

  it('sends nothing when the page is not hosted', async () => {
    const { container } = render(<QuickRouteRoot />);
    await waitFor(() => expect(container).toHaveTextContent('picker'));
  });
});
