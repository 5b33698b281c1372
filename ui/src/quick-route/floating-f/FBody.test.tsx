import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { FBody, type FBodyProps } from './FBody';
import { F_MATERIALS } from './materials';

function renderBody(change: Partial<FBodyProps> = {}) {
  const props: FBodyProps = {
    theme: 'titanium',
    availableFThemes: F_MATERIALS,
    section: null,
    centre: { primary: 'Select files', secondary: 'Alt+C' },
    safety: { state: 'ready', label: 'Ready · AV not run' },
    onSection: vi.fn(),
    onTheme: vi.fn(),
    onChooserOpenChange: vi.fn(),
    copying: false,
    ...change,
  };
  const view = render(<FBody {...props} />);
  return {
    ...view,
    props,
    rerender: (more: Partial<FBodyProps>) => view.rerender(<FBody {...props} {...more} />),
  };
}

const chooser = () => screen.queryByRole('group', { name: 'F material' });
const altT = (key = 't') => fireEvent.keyDown(window, { key, altKey: true });

describe('FBody', () => {
  it('titanium: the companion and the dial switch straight to glass', () => {
    const { props } = renderBody();
    const companion = screen.getByRole('button', {
      name: 'Companion: Ready · AV not run. Next material: Sapphire Glass',
    });
    expect(companion).toHaveAttribute('title', 'Ready · AV not run · Alt+T for materials');
    fireEvent.click(companion);
    fireEvent.click(screen.getByRole('button', { name: 'Switch material to Sapphire Glass' }));
    expect(props.onTheme).toHaveBeenNthCalledWith(1, 'glass');
    expect(props.onTheme).toHaveBeenNthCalledWith(2, 'glass');
    expect(chooser()).toBeNull();
    expect(props.onChooserOpenChange).not.toHaveBeenCalled();
  });

  it.each(['glass', 'spatial'])(
    '%s: no dial, and the companion opens and closes the chooser',
    (theme) => {
      const { props } = renderBody({ theme });
      expect(screen.queryByRole('button', { name: /^Switch material/ })).toBeNull();
      const companion = screen.getByRole('button', { name: /Open material chooser$/ });
      fireEvent.click(companion);
      expect(chooser()).not.toBeNull();
      fireEvent.click(companion);
      expect(chooser()).toBeNull();
      expect(vi.mocked(props.onChooserOpenChange).mock.calls).toEqual([[true], [false]]);
    },
  );

  it('Alt+T opens the chooser with the focus on the current material; choosing closes it', () => {
    const { props } = renderBody({ theme: 'glass' });
    altT('T');
    const rows = within(chooser()!).getAllByRole('button');
    expect(rows.map((r) => r.textContent)).toEqual([
      'Dark Titanium',
      'Sapphire Glass',
      'Spatial Silver',
    ]);
    expect(document.activeElement).toHaveTextContent('Sapphire Glass');
    expect(screen.getByRole('button', { name: 'Sapphire Glass' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    altT();
    expect(chooser()).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Spatial Silver' }));
    expect(props.onTheme).toHaveBeenCalledWith('spatial');
    expect(chooser()).toBeNull();
    expect(vi.mocked(props.onChooserOpenChange).mock.calls).toEqual([[true], [false]]);
  });

  it.each([
    ['Ctrl+Alt+T', { ctrlKey: true }],
    ['Alt+Super+T', { metaKey: true }],
  ])('%s leaves the chooser closed', (_name, modifiers) => {
    renderBody();
    fireEvent.keyDown(window, { key: 't', altKey: true, ...modifiers });
    expect(chooser()).toBeNull();
  });

  it('Escape with the chooser open closes only the chooser, wherever the focus is', () => {
    const windowEscape = vi.fn();
    window.addEventListener('keyup', windowEscape);
    try {
      const outside = document.createElement('button');
      document.body.append(outside);
      renderBody({ section: 'privacy' });
      outside.focus();
      altT();
      fireEvent.keyUp(outside, { key: 'Escape' });
      expect(chooser()).toBeNull();
      expect(windowEscape).not.toHaveBeenCalled();
      fireEvent.keyUp(outside, { key: 'Escape' });
      expect(windowEscape).toHaveBeenCalledTimes(1);
      outside.remove();
    } finally {
      window.removeEventListener('keyup', windowEscape);
    }
  });

  it('the arms: named buttons, pressed for the open section, each calling onSection', () => {
    const { props } = renderBody({ section: 'receipts' });
    const arms = ['Destinations', 'Privacy', 'Receipts', 'Transfer'].map((name) =>
      screen.getByRole('button', { name }),
    );
    expect(arms.map((a) => a.getAttribute('aria-pressed'))).toEqual([
      'false',
      'false',
      'true',
      'false',
    ]);
    arms.forEach((arm) => fireEvent.click(arm));
    expect(vi.mocked(props.onSection).mock.calls.flat()).toEqual([
      'destinations',
      'privacy',
      'receipts',
      'transfer',
    ]);
    expect(screen.getByRole('group', { name: 'Fenk' })).toHaveAttribute('data-section', 'receipts');
  });

  it('the plate shows the centre lines in a polite live region, sized by length', () => {
    const { rerender, container } = renderBody({
      centre: { primary: '1,234 files', secondary: '.jpg' },
    });
    const primary = container.querySelector('.fenk-f__primary')!;
    expect(primary.closest('[aria-live="polite"]')).toHaveTextContent('1,234 files.jpg');
    expect(primary).toHaveAttribute('data-size', 'small');
    expect(primary).toHaveAttribute('title', '1,234 files');
    rerender({ centre: { primary: '42%', secondary: 'copying' } });
    expect(primary).toHaveAttribute('data-size', 'large');
  });

  it('copying runs the Transfer lights and the eyes; an unknown material draws as titanium', () => {
    const { container, rerender } = renderBody({
      copying: true,
      theme: 'chrome',
      safety: { state: 'threat', label: 'Antivirus reported a threat' },
    });
    expect(container.querySelector('[data-running="true"]')).toHaveTextContent('Transfer');
    const companion = container.querySelector('.fenk-f__companion')!;
    expect(companion).toHaveAttribute('data-copying', 'true');
    expect(companion).toHaveAttribute('data-eyes', 'danger');
    expect(screen.getByRole('group', { name: 'Fenk' })).toHaveAttribute(
      'data-fenk-theme',
      'titanium',
    );
    rerender({ copying: false });
    expect(container.querySelector('[data-running="true"]')).toBeNull();
  });
});
