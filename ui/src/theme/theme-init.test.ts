import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import { installDarkQuery } from '../../tests/support/media-query';

const script = readFileSync(join(import.meta.dirname, '../../public/theme-init.js'), 'utf8');
const runStartUpScript = () => new Function(script)();
const root = document.documentElement;

beforeEach(() => {
  root.removeAttribute('data-theme');
  root.removeAttribute('data-window');
  root.removeAttribute('data-platform');
  root.className = '';
  root.style.colorScheme = '';
});

describe('start-up appearance script', () => {
  it.each([
    ['stored dark on a light system', 'dark', false, 'dark'],
    ['stored light on a dark system', 'light', true, 'light'],
    ['stored system on a dark system', 'system', true, 'dark'],
    ['nothing stored on a light system', null, false, 'light'],
    ['an unknown word on a dark system', 'blue', true, 'dark'],
    ['an unknown word on a light system', 'blue', false, 'light'],
  ])('%s: %s', (_name, stored, systemDark, expected) => {
    if (stored !== null) localStorage.setItem('fenk.theme', stored);
    installDarkQuery(systemDark);
    runStartUpScript();
    expect(root.getAttribute('data-theme')).toBe(expected);
    expect(root.classList.contains('dark')).toBe(expected === 'dark');
    expect(root.style.colorScheme).toBe(expected);
    // Repairing the stored word is the application's job, not this script's.
    expect(localStorage.getItem('fenk.theme')).toBe(stored);
  });

  it('counts the system as light without the media query', () => {
    vi.stubGlobal('matchMedia', undefined);
    runStartUpScript();
    expect(root.getAttribute('data-theme')).toBe('light');
  });

  it('counts storage that refuses access as no preference', () => {
    installDarkQuery(true);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(runStartUpScript).not.toThrow();
    expect(root.getAttribute('data-theme')).toBe('dark');
  });

  it('marks the window and the system by what the host gives', () => {
    installFakeHost('quick-route');
    runStartUpScript();
    expect(root.getAttribute('data-window')).toBe('quick-route');
    expect(root.getAttribute('data-platform')).toBe('linux');
  });

  it('leaves the window unmarked when the page is not hosted, and never throws', () => {
    vi.stubGlobal('matchMedia', () => {
      throw new Error('broken');
    });
    expect(runStartUpScript).not.toThrow();
    expect(root.hasAttribute('data-window')).toBe(false);
    expect(root.hasAttribute('data-platform')).toBe(false);
    expect(root.getAttribute('data-theme')).toBe('light');
  });
});
