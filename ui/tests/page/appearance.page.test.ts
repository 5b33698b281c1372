import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';
import { homeHost } from './support/home-host';

const harness = usePageHarness();

const BOOT_BACKGROUND = { light: 'rgb(244, 246, 248)', dark: 'rgb(20, 24, 29)' };

/** Stores a preference before any script of the page runs, as an earlier session would have. */
async function storeBeforeLoad(page: Page, value: string) {
  await page.addInitScript((stored) => localStorage.setItem('fenk.theme', stored), value);
}

/** Records the root's marks at the first animation frame, which comes before the first paint. */
async function recordFirstFrame(page: Page) {
  await page.addInitScript(() => {
    requestAnimationFrame(() => {
      const root = document.documentElement;
      (window as any).__firstFrame = {
        theme: root.getAttribute('data-theme'),
        dark: root.classList.contains('dark'),
      };
    });
  });
}

/** Waits for two frames of the page to be drawn. */
const nextFrames = (page: Page) =>
  page.evaluate(
    () =>
      new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(() => drawn(null)))),
  );

const rootTheme = (page: Page) =>
  page.evaluate(() => document.documentElement.getAttribute('data-theme'));

describe('stored appearance before the first paint', () => {
  it.each([
    ['dark stored on a light system starts dark', 'dark', 'light', 'dark'],
    ['light stored on a dark system starts light', 'light', 'dark', 'light'],
    ['system stored on a dark system starts dark', 'system', 'dark', 'dark'],
    ['an unknown word on a dark system starts dark', 'blue', 'dark', 'dark'],
    ['an unknown word on a light system starts light', 'blue', 'light', 'light'],
  ] as const)('%s', async (_name, stored, system, expected) => {
    const { context } = await harness.newHost({}, { colorScheme: system });
    // The application script is held back, so only the start-up script can have set the marks.
    await context.route(/\/assets\/index-[^/]*\.js$/, (route) => route.abort());
    const page = await context.newPage();
    await storeBeforeLoad(page, stored);
    await recordFirstFrame(page);
    await page.goto(harness.server.origin);

    const firstFrame = await page.waitForFunction(() => (window as any).__firstFrame);
    expect(await firstFrame.jsonValue()).toEqual({ theme: expected, dark: expected === 'dark' });
    const boot = page.locator('.fenk-boot');
    await expect(boot.evaluate((e) => getComputedStyle(e).backgroundColor)).resolves.toBe(
      BOOT_BACKGROUND[expected],
    );
    expect(await boot.getAttribute('role')).toBe('status');
  });

  it('repairs an unknown stored word to "system" once the application runs', async () => {
    const { host } = await harness.newHost({}, { colorScheme: 'dark' });
    const page = await host.open('main', { beforeLoad: (p) => storeBeforeLoad(p, 'blue') });
    await page.getByText('Fenk', { exact: true }).waitFor();
    // The init script stores "blue" again at every load, so read the page's own answer.
    expect(await page.evaluate(() => localStorage.getItem('fenk.theme'))).toBe('system');
    expect(await rootTheme(page)).toBe('dark');
  });
});

describe('appearance across the two windows', () => {
  it('turns the other window to a newly stored preference without a reload', async () => {
    const { host } = await harness.newHost(
      { get_settings: { floatingFEnabled: false }, clear_f_region: null },
      { colorScheme: 'light' },
    );
    const main = await host.open('main');
    const quickRoute = await host.open('quick-route');
    await quickRoute.locator('[data-fenk-drag-region]').waitFor();
    await quickRoute.evaluate(() => ((window as any).__sameDocument = true));

    for (const [stored, expected, nativeTheme] of [
      ['dark', 'dark', 'dark'],
      ['light', 'light', 'light'],
      ['system', 'light', null],
    ] as const) {
      // The main window's Settings view stores the choice; the quick-route window follows.
      await main.evaluate((value) => localStorage.setItem('fenk.theme', value), stored);
      await quickRoute.waitForFunction(
        (theme) => document.documentElement.getAttribute('data-theme') === theme,
        expected,
      );
      await expect
        .poll(() => host.callsOf('quick-route', 'window').at(-1))
        .toEqual({
          window: 'quick-route',
          kind: 'window',
          name: 'setTheme',
          args: { theme: nativeTheme },
        });
    }
    expect(await quickRoute.evaluate(() => (window as any).__sameDocument)).toBe(true);
  });

  it('follows the system in both windows at once while the preference is "system"', async () => {
    const { host } = await harness.newHost(
      { get_settings: { floatingFEnabled: false }, clear_f_region: null },
      { colorScheme: 'light' },
    );
    const pages = [await host.open('main'), await host.open('quick-route')];
    for (const page of pages) await page.locator('[data-fenk-drag-region]').waitFor();
    for (const page of pages) expect(await rootTheme(page)).toBe('light');

    for (const page of pages) await page.emulateMedia({ colorScheme: 'dark' });
    for (const page of pages) {
      await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
      expect(
        await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme),
      ).toBe('dark');
    }
    // "system" asks the host to follow the system: the native theme is left unset.
    expect(host.callsOf('main', 'window').map((c) => c.args)).toEqual([{ theme: null }]);
  });

  it('turns both windows from the Settings view while it stays open, and follows the system only on "System"', async () => {
    const home = homeHost();
    Object.assign(home.answers, {
      get_hotkey_registration_error: null,
      get_hotkey_status: { active: false, error: null },
      clear_f_region: null,
    });
    const { host } = await harness.newHost(home.answers, { colorScheme: 'light' });
    const main = await host.open('main');
    const quickRoute = await host.open('quick-route');
    await quickRoute.locator('[data-fenk-drag-region]').waitFor();
    await main.keyboard.press('Control+,');
    const appearance = main
      .getByRole('dialog', { name: 'Settings' })
      .getByRole('radiogroup', { name: 'Appearance' });
    const both = async (theme: string) => {
      for (const page of [main, quickRoute]) {
        await page.waitForFunction(
          (t) => document.documentElement.getAttribute('data-theme') === t,
          theme,
        );
      }
    };
    const setSystem = async (colorScheme: 'light' | 'dark') => {
      for (const page of [main, quickRoute]) await page.emulateMedia({ colorScheme });
    };

    await appearance.getByRole('radio', { name: /^Dark/ }).click();
    await both('dark');
    await setSystem('light');
    // The system's change is reported before the next frames are drawn: the stored choice holds.
    for (const page of [main, quickRoute]) await nextFrames(page);
    await both('dark');
    await appearance.getByRole('radio', { name: /^System/ }).click();
    await both('light');
    await setSystem('dark');
    await both('dark');
    expect(
      await appearance.getByRole('radio', { name: /^System/ }).getAttribute('aria-checked'),
    ).toBe('true');
    const nativeThemes = host
      .callsOf('quick-route', 'window')
      .filter((call) => call.name === 'setTheme')
      .map((call) => call.args);
    expect(nativeThemes).toEqual([{ theme: null }, { theme: 'dark' }, { theme: null }]);
  });

  it('marks the quick-route window and never shows it the start-up screen', async () => {
    const { host, context } = await harness.newHost();
    await context.route(/\/assets\/index-[^/]*\.js$/, (route) => route.abort());
    const page = await host.open('quick-route');
    expect(await page.evaluate(() => document.documentElement.dataset.window)).toBe('quick-route');
    expect(await page.locator('.fenk-boot').isVisible()).toBe(false);
  });
});
