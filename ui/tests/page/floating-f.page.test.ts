// The floating F in Chromium against the mocked host: its shape and panel, keyboard use with a
// visible focus, the material chooser, and axe on each view in every material.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './support/axe';
import { usePageHarness } from './support/harness';
import { hiddenUntilShown, showPage } from './support/hidden-window';
import { Refusal, type MockHost } from './support/mock-host';

const harness = usePageHarness();

const SETTINGS = {
  conflictStrategy: 'prompt',
  speedCapMbps: 0,
  autoSanitize: false,
  runOnStartup: false,
  notificationSounds: false,
  floatingFEnabled: true,
  fTheme: 'titanium',
  pinnedDestinations: ['/media/ana/BACKUP/Photos', '/home/ana/Work'],
};

function fAnswers(route: unknown, more: Record<string, unknown> = {}) {
  let theme = SETTINGS.fTheme;
  return {
    get_settings: () => ({ ...SETTINGS, fTheme: theme }),
    get_pending_route: route,
    get_transfer_history: [],
    describe_paths: (args: { paths: string[] }) =>
      args.paths.map((path) => ({ path, state: 'ok', exists: true, isDir: true })),
    apply_f_region: { state: 'applied' },
    place_f_on_pointer_monitor: { state: 'placed', availableHeight: 1040 },
    clear_f_region: null,
    hide_quick_route: null,
    begin_f_drag: null,
    get_antivirus_status: { label: 'ClamAV' },
    set_f_theme: (args: { theme: string }) => {
      theme = args.theme;
      return null;
    },
    ...more,
  };
}

async function openF(
  route: unknown = { files: ['/home/ana/a.jpg'], source: 'context_menu' },
  more = {},
) {
  const { host } = await harness.newHost(fAnswers(route, more), {
    viewport: { width: 760, height: 600 },
  });
  const page = await host.open('quick-route');
  await page.getByRole('group', { name: 'Fenk' }).waitFor();
  return { host, page };
}

const regionLayouts = (host: MockHost) =>
  host
    .callsOf('quick-route', 'invoke')
    .filter((call) => call.name === 'apply_f_region')
    .map((call) => (call.args as { layout: Record<string, any> }).layout);

const ARM_POINTS: Record<string, [number, number]> = {
  Destinations: [30, 30],
  Privacy: [330, 30],
  Receipts: [30, 330],
  Transfer: [330, 330],
};

/** A pointer click inside an arm's own shape (its button spans the whole square). */
async function clickArm(page: Page, name: string) {
  const [x, y] = ARM_POINTS[name]!;
  await page.mouse.click(x, y);
}

/** The focused element's outline, as drawn. */
const focusRing = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement as HTMLElement;
    if (element === document.body) return { label: '(page)', outline: true };
    const style = getComputedStyle(element);
    return {
      label: element.getAttribute('aria-label') ?? element.textContent,
      outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
    };
  });

describe('the floating F', () => {
  it('draws within the shape it sends, with the panel beside it', async () => {
    const { host, page } = await openF();
    await expect.poll(() => regionLayouts(host).length).toBeGreaterThan(0);
    const f = await page.getByRole('group', { name: 'Fenk' }).boundingBox();
    expect(f).toEqual({ x: 0, y: 0, width: 360, height: 360 });
    const panel = await page.getByRole('region', { name: 'Destinations' }).boundingBox();
    expect(panel!.x).toBeGreaterThanOrEqual(376);
    // The measured panel reaches the layout: the popover box holds the panel's content.
    await expect
      .poll(() => regionLayouts(host).at(-1)!.popover)
      .toMatchObject({ x: 376, y: 0, width: Math.ceil(panel!.width) });
    const layout = regionLayouts(host).at(-1)!;
    // Measurements that do not change the panel's size build no further layouts.
    await page.waitForTimeout(300);
    expect(regionLayouts(host).at(-1)!.seq).toBe(layout.seq);
    expect(layout.x).toHaveLength(12);
    expect(layout.botShape).toHaveLength(32);
    // The page is transparent outside the shapes.
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(
      'rgba(0, 0, 0, 0)',
    );
  });

  it('an arm answers only inside its own shape', async () => {
    const { page } = await openF({ files: [], source: 'hotkey' });
    // (20, 20) lies in the Destinations arm; (180, 20) is the top notch, where the companion
    // stands; (180, 300) the bottom notch, outside every arm.
    const pressed = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.fenk-f__arm[aria-pressed="true"]')].map((b) =>
          b.getAttribute('aria-label'),
        ),
      );
    await page.mouse.click(20, 20);
    expect(await pressed()).toEqual(['Destinations']);
    await page.mouse.click(340, 340);
    expect(await pressed()).toEqual(['Transfer']);
    await page.mouse.click(180, 340);
    expect(await pressed()).toEqual(['Transfer']);
  });

  it('is usable by keyboard alone with a visible focus', async () => {
    const { host, page } = await openF();
    await page
      .getByText('Not checked')
      .first()
      .waitFor({ state: 'detached' })
      .catch(() => {});
    const seen: { label: string | null; outline: boolean }[] = [];
    for (let i = 0; i < 7; i += 1) {
      await page.keyboard.press('Tab');
      seen.push(await focusRing(page));
    }
    const arms = seen.filter((s) =>
      ['Destinations', 'Privacy', 'Receipts', 'Transfer'].includes(s.label ?? ''),
    );
    expect(arms.map((s) => s.label)).toEqual(['Destinations', 'Privacy', 'Receipts', 'Transfer']);
    // Arms show their focus on their seam; every other control draws a ring.
    expect(seen.filter((s) => !arms.includes(s) && !s.outline)).toEqual([]);

    await page.getByRole('button', { name: 'Privacy' }).focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    expect(await page.locator('.fenk-f__seams polygon[data-focused="true"]').count()).toBe(1);
    await page.keyboard.press('Enter');
    expect(await page.getByRole('button', { name: 'Privacy' }).getAttribute('aria-pressed')).toBe(
      'true',
    );

    // Alt+T from the panel side, then Escape closes only the chooser.
    await page.keyboard.press('Alt+T');
    const chooser = page.getByRole('group', { name: 'F material' });
    await chooser.waitFor();
    expect(await focusRing(page)).toEqual({ label: 'Dark Titanium', outline: true });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await expect
      .poll(() => page.getByRole('group', { name: 'Fenk' }).getAttribute('data-fenk-theme'))
      .toBe('glass');
    await page.keyboard.press('Alt+T');
    await chooser.waitFor();
    await page.keyboard.press('Escape');
    await chooser.waitFor({ state: 'detached' });
    expect(await page.getByRole('button', { name: 'Privacy' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
    await page.keyboard.press('Escape');
    expect(await page.getByRole('button', { name: 'Privacy' }).getAttribute('aria-pressed')).toBe(
      'false',
    );
    await page.keyboard.press('Escape');
    await expect
      .poll(() => host.callsOf('quick-route', 'emit').map((c) => c.name))
      .toContain('quick-route-dismissed');
  });

  for (const material of ['titanium', 'glass', 'spatial']) {
    for (const colorScheme of ['light', 'dark'] as const) {
      it(`has no serious accessibility violation in ${material}, ${colorScheme}`, async () => {
        const { host, page } = await openF(undefined, {});
        await page.emulateMedia({ colorScheme });
        await host.inject('quick-route', 'f-theme-changed', material);
        for (const view of ['Destinations', 'Privacy', 'Receipts', 'Transfer']) {
          const arm = page.getByRole('button', { name: view });
          if ((await arm.getAttribute('aria-pressed')) !== 'true') await clickArm(page, view);
          expect(await seriousViolations(page), `${view}`).toEqual([]);
        }
        await page.keyboard.press('Alt+T');
        await page.getByRole('group', { name: 'F material' }).waitFor();
        expect(await seriousViolations(page), 'chooser').toEqual([]);
      });
    }
  }

  it('has no serious violation with nothing selected and with a drop notice', async () => {
    const { host, page } = await openF({ files: [], source: 'hotkey' });
    await page.getByRole('heading', { name: 'Nothing selected' }).waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await host.dragDrop('quick-route', { type: 'enter', paths: [] });
    await host.dragDrop('quick-route', { type: 'leave' });
    await page.getByRole('alert').waitFor();
    expect(await seriousViolations(page)).toEqual([]);
  });

  // A hotkey press that finds nothing tells every window why, then shows this window with an
  // empty route: the F that comes up must show the reason even when its view comes later.
  it.each([
    ['already in place', 'shown'],
    ['whose window was never shown before', 'hidden'],
    ['switched on while its window showed the picker', 'picker'],
  ] as const)('shows why a hotkey press found nothing in an F %s', async (_, before) => {
    const empty = { files: [], source: 'hotkey' };
    let switchedOn = before !== 'picker';
    const { host } = await harness.newHost(
      fAnswers(empty, { get_settings: () => ({ ...SETTINGS, floatingFEnabled: switchedOn }) }),
      { viewport: { width: 760, height: 600 } },
    );
    const page = await host.open(
      'quick-route',
      before === 'hidden' ? { beforeLoad: hiddenUntilShown } : {},
    );
    if (before === 'shown') await page.getByRole('group', { name: 'Fenk' }).waitFor();
    if (before === 'picker') {
      await page.getByRole('button', { name: 'Close' }).waitFor();
      switchedOn = true;
    }
    const message = 'Alt+C was held down. Press Alt+C once and let go.';
    await host.inject('quick-route', 'hotkey-no-selection', {
      reason: 'chordNotReleased',
      message,
    });
    if (before === 'hidden') await showPage(page);
    await host.inject('quick-route', 'quick-route-refresh', empty);
    await host.setFocus('quick-route', true);
    const nothing = page.getByRole('region', { name: 'Nothing selected' });
    await nothing.getByRole('status').filter({ hasText: message }).waitFor({ timeout: 10_000 });
  });

  it('gives way to the picker with the region cleared first when the placement is refused', async () => {
    const { host, page } = await openF(undefined, {
      place_f_on_pointer_monitor: new Refusal('F placement UI update did not complete: gone'),
    });
    await expect
      .poll(() => host.callsOf('quick-route', 'window').at(-1)?.args)
      .toEqual({ width: 480, height: 380 });
    const order = host
      .callsOf('quick-route')
      .filter((c) => c.name === 'clear_f_region' || c.name === 'setSize')
      .map((c) => `${c.name} ${JSON.stringify(c.args)}`);
    expect(order.slice(-2)).toEqual(['clear_f_region {}', 'setSize {"width":480,"height":380}']);
    await page.getByRole('group', { name: 'Fenk' }).waitFor({ state: 'detached' });
  });
});
