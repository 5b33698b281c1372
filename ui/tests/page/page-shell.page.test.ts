import { describe, expect, it } from 'vitest';
import { breakTheFrame } from './support/faults';
import { usePageHarness } from './support/harness';
import { engine, homeHost } from './support/home-host';
import { OPEN_DIALOG, Refusal } from './support/mock-host';
import { watchPage } from './support/page-watch';

const harness = usePageHarness();

describe('error boundary', () => {
  it('shows the way back instead of a blank window, and "Try again" renders afresh', async () => {
    const { host } = await harness.newHost();
    const consoleErrors: string[] = [];
    const page = await host.open('main', {
      beforeLoad: async (p) => {
        p.on('console', (m) => m.type() === 'error' && consoleErrors.push(m.text()));
        await breakTheFrame(p, 'The frame could not be drawn: test fault');
      },
    });
    await page.getByRole('heading', { name: 'Something went wrong' }).waitFor();
    expect(await page.getByTitle('The frame could not be drawn: test fault').isVisible()).toBe(
      true,
    );
    expect(consoleErrors.some((e) => e.startsWith('[ErrorBoundary] Uncaught render error:'))).toBe(
      true,
    );

    await page.evaluate(() => ((window as any).__breakFrame = false));
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.locator('main [data-fenk-drag-region]').waitFor();
    expect(await page.getByText('Something went wrong').count()).toBe(0);
  });
});

describe('a copy under the error boundary', () => {
  it('keeps the PC awake for a copy that goes on after "Try again"', async () => {
    const home = homeHost({ settings: { keepAwake: true } });
    const { host } = await harness.newHost(home.answers);
    let mode = 'full';
    Object.assign(host.answers, {
      get_presentation: () => ({ mode }),
      set_presentation: (args: { mode: string }) => {
        mode = args.mode;
        host.inject('main', 'presentation-changed', { mode }).catch(() => {});
        return null;
      },
      set_compact_height: null,
      set_taskbar_progress: null,
    });
    const page = await host.open('main', {
      beforeLoad: async (p) => {
        await breakTheFrame(p, 'The frame could not be drawn: test fault');
        await p.addInitScript(() => ((window as any).__breakFrame = false));
      },
    });
    const keepAwake = () =>
      host
        .callsOf('main', 'invoke')
        .filter((call) => call.name === 'set_keep_awake')
        .map((call) => call.args);
    await page.getByText('Pinned').first().waitFor();
    host.answers[OPEN_DIALOG] = ['/home/ana/IMG_0412.jpg'];
    await page.getByRole('button', { name: 'Add files' }).click();
    await page.getByRole('button', { name: /^Copy 1 file to Photos, / }).click();
    const send = engine(host);
    await send.started('7', [{ name: 'IMG_0412.jpg', size: 4_800_000 }]);
    await expect.poll(keepAwake).toEqual([{ enabled: true }]);

    // The frame fails as the window comes back from its compact card, and is drawn anew.
    await page.getByRole('button', { name: 'Compact view' }).click();
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.waitFor();
    await page.evaluate(() => ((window as any).__breakFrame = true));
    await card.getByRole('button', { name: 'Open full Fenk' }).click();
    await page.getByRole('heading', { name: 'Something went wrong' }).waitFor();
    await page.evaluate(() => ((window as any).__breakFrame = false));
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.getByRole('region', { name: 'Transfer progress' }).waitFor();
    await expect
      .poll(keepAwake)
      .toEqual([{ enabled: true }, { enabled: false }, { enabled: true }]);

    await send.complete({ totalFiles: 1, totalBytes: 4_800_000, elapsedSecs: 1, avgSpeedMbps: 5 });
    home.copies[0]!.finish();
    await expect.poll(() => keepAwake().at(-1)).toEqual({ enabled: false });
  });
});

describe('main window routes', () => {
  it('ends at "/" with the application shown when loaded at any other path', async () => {
    const { host } = await harness.newHost();
    const warnings: string[] = [];
    const page = await host.open('main', {
      path: '/history/42?tab=receipts',
      beforeLoad: async (p) => {
        p.on('console', (m) => warnings.push(m.text()));
        await p.addInitScript(() => ((window as any).__historyAtStart = history.length));
      },
    });
    await page.locator('main [data-fenk-drag-region]').waitFor();
    expect(new URL(page.url()).pathname).toBe('/');
    expect(warnings).toContain('404: redirecting to home from /history/42');
    expect(await page.evaluate(() => history.length - (window as any).__historyAtStart)).toBe(0);
  });
});

describe('toast region', () => {
  it('is hidden while the main window shows its compact presentation', async () => {
    const { host } = await harness.newHost();
    const page = await host.open('main');
    const region = page.getByRole('region', { name: /^Notifications/ }).locator('ol');
    await region.waitFor({ state: 'attached' });
    const display = () => region.evaluate((element) => getComputedStyle(element).display);
    expect(await display()).toBe('flex');
    await page.evaluate(() => document.documentElement.classList.add('fc-mode'));
    expect(await display()).toBe('none');
  });
});

describe('quick-route root', () => {
  // Late in a full page run on a loaded machine this once in a few runs found the picker still in
  // place after the focus that turns the F on; alone it never did. It runs again then, and a
  // failing step lists the window's calls and console lines.
  it(
    'shows the picker at 480 x 380 after clearing the region, and reads the switch at each focus',
    { retry: 2 },
    async () => {
      // The stored switch as each read finds it, so the floating F's own reads of the settings
      // cannot take an answer meant for the root.
      let stored: 'off' | 'on' | 'unreadable' = 'off';
      const { host } = await harness.newHost({
        get_settings: () =>
          stored === 'unreadable'
            ? new Refusal('settings.json could not be read')
            : { floatingFEnabled: stored === 'on' },
        clear_f_region: null,
      });
      const pageErrors: string[] = [];
      const consoleLines: string[] = [];
      const page = await host.open('quick-route', {
        beforeLoad: async (p) => {
          p.on('pageerror', (error) => pageErrors.push(String(error)));
          p.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
        },
      });
      // Each step fails on its own, well inside the test's time, naming what did not happen.
      const picker = page.locator('[data-fenk-drag-region]');
      const step = async (what: string, done: Promise<void>) => {
        await done.catch((error) => {
          const calls = host
            .callsOf('quick-route')
            .map((c) => `${c.name} ${JSON.stringify(c.args)}`);
          const seen = JSON.stringify({ calls, pageErrors, consoleLines });
          throw new Error(`${what}: ${String(error)}; ${seen}`);
        });
      };
      await step('the picker at start', picker.waitFor({ timeout: 8000 }));
      // The window is reshaped by an effect after the picker's render.
      await expect
        .poll(() =>
          host
            .callsOf('quick-route')
            // The picker's own reads of the route are the picker's tests' business.
            .filter(({ name }) => name !== 'setTheme' && name !== 'get_pending_route')
            .map(({ name, args }) => [name, args]),
        )
        .toEqual([
          ['get_settings', {}],
          ['clear_f_region', {}],
          ['setSize', { width: 480, height: 380 }],
        ]);

      // The floating F comes in its own time; until then its root draws nothing.
      stored = 'on';
      await host.setFocus('quick-route', true);
      await step(
        'the floating F in place of the picker',
        picker.waitFor({ state: 'detached', timeout: 8000 }),
      );
      // A refused read counts as off: the picker again, after clearing the region.
      stored = 'unreadable';
      await host.setFocus('quick-route', true);
      await step('the picker after a refused read', picker.waitFor({ timeout: 8000 }));
      // The floating F makes calls of its own (its settings, its region, the receipts); the root's
      // are a read of the switch at each focus and, before the picker, clearing the region.
      await expect
        .poll(() => {
          const names = host
            .callsOf('quick-route', 'invoke')
            .map((c) => c.name)
            .filter((name) => name !== 'get_pending_route');
          return [names.filter((name) => name === 'get_settings').length >= 3, names.slice(-2)];
        })
        .toEqual([true, ['get_settings', 'clear_f_region']]);
      expect(pageErrors).toEqual([]);
    },
  );
});

describe('a page without its host', () => {
  it.each(['/', '/settings'])('renders the main window at %s without an error', async (path) => {
    const { host } = await harness.newHost();
    let report: Awaited<ReturnType<typeof watchPage>> | undefined;
    const page = await host.open('main', {
      path,
      hosted: false,
      beforeLoad: async (p) => void (report = await watchPage(p)),
    });
    await page.locator('main [data-fenk-drag-region]').waitFor();
    expect(report?.errors).toEqual([]);
    expect(report?.consoleErrors).toEqual([]);
  });
});
