import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { GlobalClickSound } from './GlobalClickSound';

const playNamedSound = vi.hoisted(() => vi.fn());
vi.mock('../sounds/sounds', () => ({ playNamedSound }));

const PAGE = `
  <button id="plain">Copy</button>
  <button id="with-icon"><svg><path id="icon"></path></svg></button>
  <button id="disabled" disabled>Copy</button>
  <div role="button" id="role-button">Open</div>
  <div role="button" id="aria-disabled" aria-disabled="true">Open</div>
  <div role="button" id="aria-enabled" aria-disabled="false">Open</div>
  <div role="tab" id="tab">History</div>
  <div role="switch" id="switch">Play sounds</div>
  <div role="radio" id="radio">Dark</div>
  <div role="menuitem" id="menuitem">Remove</div>
  <div role="option" id="option">Skip</div>
  <div data-own-sound><div><button id="own-sound">Pause</button></div></div>
  <button data-own-sound id="own-sound-itself">Resume</button>
  <p id="text">Some text</p>
  <textarea id="field"></textarea>
`;

describe('GlobalClickSound', () => {
  it.each([
    ['a button', 'plain', true],
    ['the icon inside a button', 'icon', true],
    ['a disabled button', 'disabled', false],
    ['a role=button element', 'role-button', true],
    ['an aria-disabled control', 'aria-disabled', false],
    ['a control with aria-disabled="false"', 'aria-enabled', true],
    ['a tab', 'tab', true],
    ['a switch', 'switch', true],
    ['a radio', 'radio', true],
    ['a menu item', 'menuitem', true],
    ['an option', 'option', true],
    ['a button inside data-own-sound', 'own-sound', false],
    ['a button carrying data-own-sound', 'own-sound-itself', false],
    ['plain text', 'text', false],
    ['a text area', 'field', false],
  ])('%s: click sound %s', (_name, id, sounds) => {
    document.body.innerHTML = PAGE;
    render(<GlobalClickSound />);
    // dispatchEvent reaches even a disabled button, which the browser itself would not click.
    document.getElementById(id)!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(playNamedSound.mock.calls).toEqual(sounds ? [['click']] : []);
  });

  it('plays once per click, twice for two quick clicks, and stops with its root', () => {
    document.body.innerHTML = PAGE;
    const { unmount } = render(<GlobalClickSound />);
    const button = document.getElementById('plain')!;
    button.click();
    button.click();
    unmount();
    button.click();
    expect(playNamedSound).toHaveBeenCalledTimes(2);
  });
});
