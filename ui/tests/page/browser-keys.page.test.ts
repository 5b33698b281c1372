import type { Page } from 'playwright-core';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';

const harness = usePageHarness();
let page: Page;

/** Watches, after the page's own listeners, whether each input's default action was cancelled. */
async function recordDefaults(target: Page) {
  await target.evaluate(() => {
    const seen: Array<{ type: string; prevented: boolean }> = [];
    (window as any).__defaults = seen;
    for (const type of ['keydown', 'contextmenu', 'mousedown', 'mouseup', 'wheel']) {
      window.addEventListener(type, (event) =>
        seen.push({ type, prevented: event.defaultPrevented }),
      );
    }
  });
}

const lastDefault = () =>
  page.evaluate(() => {
    const seen = (window as any).__defaults as Array<{ type: string; prevented: boolean }>;
    return seen.splice(0).at(-1);
  });

// The lock keeps no state, so one page serves every case.
beforeAll(async () => {
  const { host } = await harness.newHost({}, {}, 'file');
  page = await host.open('main');
  await page.getByText('Fenk', { exact: true }).waitFor();
  await page.evaluate(() => {
    document.body.insertAdjacentHTML(
      'beforeend',
      `<input id="field"><div contenteditable="true" id="editor">notes</div><p id="text">text</p>`,
    );
  });
  await recordDefaults(page);
});

beforeEach(async () => {
  await page.evaluate(() => (window as any).__defaults.splice(0));
});

describe('locked browser keys', () => {
  it.each([
    ['F5', true],
    ['Control+R', true],
    ['Control+Shift+R', true],
    ['Meta+R', true],
    ['Control+P', true],
    ['Control+S', true],
    ['Control+U', true],
    ['Control+F', true],
    ['Control+G', true],
    ['Control+J', true],
    ['Control+Equal', true],
    ['Control+Shift+Equal', true],
    ['Control+Minus', true],
    ['Control+Shift+Minus', true],
    ['Control+Digit0', true],
    ['F7', true],
    ['F12', true],
    ['Control+Shift+I', true],
    ['Control+Shift+C', true],
    ['Control+Shift+J', true],
    ['Alt+ArrowLeft', true],
    ['Alt+ArrowRight', true],
    ['Alt+Home', true],
    ['Control+C', false],
    ['Control+V', false],
    ['Control+A', false],
    ['Control+Shift+A', false],
    ['Alt+ArrowUp', false],
    ['R', false],
    ['F1', false],
  ])('%s cancelled: %s', async (keys, cancelled) => {
    await page.keyboard.press(keys);
    expect(await lastDefault()).toEqual({ type: 'keydown', prevented: cancelled });
  });

  it.each([
    ['BrowserRefresh', true],
    ['BrowserBack', true],
    ['BrowserForward', true],
  ])('the media key %s cancelled: %s', async (key, cancelled) => {
    await page.evaluate((k) => {
      document.body.dispatchEvent(
        new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }),
      );
    }, key);
    expect(await lastDefault()).toEqual({ type: 'keydown', prevented: cancelled });
  });
});

describe('locked browser gestures', () => {
  it.each([
    ['#text', true],
    ['#field', false],
    ['#editor', false],
  ])('a right click on %s has its menu cancelled: %s', async (selector, cancelled) => {
    await page.click(selector, { button: 'right' });
    const seen = await page.evaluate(() => (window as any).__defaults.splice(0));
    expect(seen.filter((e: { type: string }) => e.type === 'contextmenu')).toEqual([
      { type: 'contextmenu', prevented: cancelled },
    ]);
  });

  it.each([
    ['the back button', 3, true],
    ['the forward button', 4, true],
    ['the middle button', 1, false],
  ])('%s is cancelled: %s', async (_name, button, cancelled) => {
    const seen = await page.evaluate((b) => {
      const text = document.getElementById('text')!;
      for (const type of ['mousedown', 'mouseup']) {
        text.dispatchEvent(new MouseEvent(type, { button: b, bubbles: true, cancelable: true }));
      }
      return (window as any).__defaults.splice(0);
    }, button);
    expect(seen).toEqual([
      { type: 'mousedown', prevented: cancelled },
      { type: 'mouseup', prevented: cancelled },
    ]);
  });

  it.each([
    ['with Ctrl held (page zoom)', true],
    ['without Ctrl (scrolling)', false],
  ])('the wheel %s is cancelled: %s', async (_name, cancelled) => {
    await page.mouse.move(200, 200);
    if (cancelled) await page.keyboard.down('Control');
    await page.mouse.wheel(0, 120);
    if (cancelled) await page.keyboard.up('Control');
    await page.waitForFunction(() =>
      (window as any).__defaults.some((e: { type: string }) => e.type === 'wheel'),
    );
    const seen = await page.evaluate(() => (window as any).__defaults.splice(0));
    expect(seen.filter((e: { type: string }) => e.type === 'wheel')[0]).toEqual({
      type: 'wheel',
      prevented: cancelled,
    });
  });
});
