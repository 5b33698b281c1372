// The main window's compact presentation in Chromium: a copy started while the window is hidden
// opens the compact card after the grace, a conflict there is answered with a key, the taskbar
// follows the copy, and the card goes away by itself after the copy ends.
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';
import { hiddenUntilShown, showPage } from './support/hidden-window';
import { engine, homeHost, photoConflict, type HomeHostOptions } from './support/home-host';
import type { MockHost } from './support/mock-host';
import { OPEN_DIALOG } from './support/mock-host';

const harness = usePageHarness();

const IMAGES = ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'];
const PLANNED = [
  { name: 'IMG_0412.jpg', size: 4_800_000 },
  { name: 'IMG_0413.jpg', size: 5_100_000 },
];
const TOTAL = 9_900_000;

const progressAt = (share: number) => ({
  currentFile: 'IMG_0412.jpg',
  fileIndex: share < 0.48 ? 0 : 1,
  totalFiles: 2,
  bytesCopied: Math.round(TOTAL * share),
  bytesAccounted: Math.round(TOTAL * share),
  totalBytes: TOTAL,
  speedMbps: 40,
  avgSpeedMbps: 38.5,
  activeElapsedSecs: 0.2 + share,
  percent: share * 100,
});

/** The shell's side of the presentation: it keeps the mode and reports every change. */
function presentationShell(host: MockHost, start: 'full' | 'hidden') {
  let mode: string = start;
  const become = (next: string) => {
    mode = next;
    // The page may have closed by then, at the end of a test.
    host.inject('main', 'presentation-changed', { mode: next }).catch(() => {});
    return null;
  };
  return {
    get_presentation: () => ({ mode }),
    set_presentation: (args: unknown) => become((args as { mode: string }).mode),
    hide_presentation: () => become('hidden'),
    dismiss_presentation: () => become('hidden'),
    set_compact_height: null,
    request_attention: null,
    set_taskbar_progress: null,
    show_f_for_transfer: null,
  };
}

async function openHidden(options: HomeHostOptions = {}) {
  const home = homeHost(options);
  const { host } = await harness.newHost(home.answers);
  Object.assign(host.answers, presentationShell(host, 'hidden'));
  const page = await host.open('main');
  await expect
    .poll(() => host.callsOf('main').some((call) => call.name === 'describe_paths'), {
      timeout: 10_000,
    })
    .toBe(true);
  const invoked = (command: string) =>
    host
      .callsOf('main', 'invoke')
      .filter((call) => call.name === command)
      .map((call) => call.args as Record<string, unknown>);
  host.answers[OPEN_DIALOG] = IMAGES;
  await page.getByRole('button', { name: 'Add files' }).click();
  await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).click();
  return { home, host, page, send: engine(host), invoked };
}

describe('the compact presentation', () => {
  it('opens the card for a copy in a hidden window, answers a conflict with R and goes away after the end', async () => {
    const { home, page, send, invoked } = await openHidden();
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.4));

    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.waitFor();
    expect(invoked('set_presentation')).toEqual([{ mode: 'compact', activate: false }]);
    expect(await page.evaluate(() => document.documentElement.classList.contains('fc-mode'))).toBe(
      true,
    );
    await card.getByText('Copying', { exact: true }).waitFor();
    await expect.poll(() => invoked('set_compact_height').length).toBeGreaterThan(0);
    expect(invoked('set_compact_height').at(-1)?.height).toBeGreaterThan(100);

    await send.conflict(photoConflict());
    await card.getByText('Needs your decision').waitFor();
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.textContent))
      .toBe('Keep both');
    await page.keyboard.press('r');
    await expect
      .poll(() => invoked('resolve_conflict'))
      .toEqual([{ transferId: '7', conflictToken: '1', action: 'overwrite' }]);

    await send.progress(progressAt(0.7));
    await send.progress(progressAt(1));
    await send.complete({ totalFiles: 2, totalBytes: TOTAL, elapsedSecs: 1.4, avgSpeedMbps: 38.5 });
    home.copies[0]!.finish();
    await card.getByRole('button', { name: 'Done' }).waitFor();
    // Away from the card, it dismisses itself after four seconds.
    await page.mouse.move(1, 1);
    await expect.poll(() => invoked('dismiss_presentation').length, { timeout: 6000 }).toBe(1);
    expect(await page.evaluate(() => document.documentElement.classList.contains('fc-mode'))).toBe(
      false,
    );

    const taskbar = invoked('set_taskbar_progress').map((args) =>
      args.percent === undefined ? args.state : `${args.state}:${args.percent}`,
    );
    expect(taskbar[0]).toBe('indeterminate');
    expect(taskbar).toContain('normal:40');
    expect(taskbar).toContain('paused:40');
    expect(taskbar.at(-1)).toBe('none');
  });

  it('counts the files finished before the one that failed, though no progress named it', async () => {
    const { home, page, send } = await openHidden();
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.2));
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.getByText('Copying', { exact: true }).waitFor();
    // The first photo is written and the disk fills up on the second before its first report.
    await send.outcomes('7', [{ fileIndex: 0, name: 'IMG_0412.jpg', status: 'copied' }]);
    const error = 'Copy error: No space left on device (os error 112)';
    await send.error({ file: 'IMG_0413.jpg', error, fileIndex: 1, kind: 'disk_full' });
    home.copies[0]!.finish('No space left on device (os error 112)');
    await card.getByText('The destination is full').waitFor();
    await card
      .getByText("There isn't enough free space on the destination to copy IMG_0413.jpg.")
      .waitFor();
    await expect
      .poll(() => card.locator('footer').first().textContent())
      .toContain('1 of 2 finished');
  });

  it('asks for the whole card even while the window is still lower than the card', async () => {
    const { page, send, invoked } = await openHidden();
    // A window manager may show the window at the previous card's height, and the page lays
    // the new card out before the window has grown.
    await page.setViewportSize({ width: 440, height: 90 });
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.4));
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.getByText('Copying', { exact: true }).waitFor();
    await expect.poll(() => invoked('set_compact_height').length).toBeGreaterThan(0);
    await page.setViewportSize({ width: 440, height: 400 });
    const whole = await card.evaluate((element) =>
      Math.ceil(element.getBoundingClientRect().height),
    );
    expect(whole).toBeGreaterThan(90);
    expect(invoked('set_compact_height').map((args) => args.height)).toEqual([whole]);
  });

  it('hides the card with Escape while the copy goes on, and opens the full window from it', async () => {
    const { page, send, invoked } = await openHidden({ settings: { floatingFEnabled: true } });
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.2));
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.waitFor();
    await card.getByRole('button', { name: 'Show the floating F' }).waitFor();
    await card.getByRole('button', { name: 'Pause' }).focus();
    await page.keyboard.press('Escape');
    await expect.poll(() => invoked('hide_presentation').length).toBe(1);
    // Hidden, the page keeps its compact view for when the window comes back.
    expect(await card.isVisible()).toBe(true);
    await card.getByRole('button', { name: 'Open full Fenk' }).click();
    await page.getByRole('region', { name: 'Transfer progress' }).waitFor();
    expect(invoked('set_presentation').at(-1)).toEqual({ mode: 'full', activate: true });
    await page.getByRole('button', { name: 'Compact view' }).click();
    await card.waitFor();
  });

  it('leaves the shortcuts of the full window alone while only the card is shown', async () => {
    const { page, send } = await openHidden();
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.2));
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.waitFor();
    // Settings and History are not on the card: their keys, on it or beside it, change nothing
    // that the full window shows later.
    await card.getByRole('button', { name: 'Pause' }).focus();
    await page.keyboard.press('Control+,');
    await page.keyboard.press('Control+h');
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Control+,');
    await page.keyboard.press('Control+h');
    await card.getByRole('button', { name: 'Open full Fenk' }).click();
    await page.getByRole('button', { name: 'Compact view' }).waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(await page.getByRole('heading', { name: 'History', level: 1 }).count()).toBe(0);
    await page.getByRole('region', { name: 'Transfer progress' }).waitFor();
  });

  it('dismisses a finished copy in a card collapsed again after "Open full Fenk"', async () => {
    const { home, page, send, invoked } = await openHidden();
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.2));
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    // The click leaves the pointer inside this card as it goes away.
    await card.getByRole('button', { name: 'Open full Fenk' }).click();
    await page.getByRole('button', { name: 'Compact view' }).click();
    await card.waitFor();
    await send.progress(progressAt(1));
    await send.complete({ totalFiles: 2, totalBytes: TOTAL, elapsedSecs: 1.4, avgSpeedMbps: 38.5 });
    home.copies[0]!.finish();
    await card.getByRole('button', { name: 'Done' }).waitFor();
    await expect.poll(() => invoked('dismiss_presentation').length, { timeout: 6000 }).toBe(1);
  });

  // The program shows the window and at once asks its F for the Transfer section: the F must
  // take the ask even when its view comes later than that.
  it.each([
    ['whose window was never shown before', 'hidden'],
    ['switched on while its window showed the picker', 'picker'],
  ] as const)('shows the copy in a floating F %s', async (_, before) => {
    const { home, host, page, send } = await openHidden({ settings: { floatingFEnabled: true } });
    // The quick-route window's own reads of the switch, until it is turned on there.
    let switchedOn = before === 'hidden';
    Object.assign(host.answers, {
      get_settings: (_args: unknown, window: string) => ({
        ...home.settings(),
        floatingFEnabled: window === 'main' || switchedOn,
      }),
      get_pending_route: { files: [], source: 'context_menu' },
      list_saved_workflows: [],
      clear_f_region: null,
      apply_f_region: { state: 'applied' },
      place_f_on_pointer_monitor: { state: 'placed', availableHeight: 1040 },
      hide_quick_route: null,
    });
    const f = await host.open(
      'quick-route',
      before === 'hidden' ? { beforeLoad: hiddenUntilShown } : {},
    );
    if (before === 'picker') {
      await f.getByRole('button', { name: 'Close' }).waitFor();
      switchedOn = true;
    }
    host.answers.show_f_for_transfer = async () => {
      if (before === 'hidden') await showPage(f);
      await host.inject('quick-route', 'f-open-section', 'transfer');
      await host.setFocus('quick-route', true);
      return null;
    };
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.4));
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.getByRole('button', { name: 'Show the floating F' }).click();
    await f
      .getByRole('region', { name: 'Transfer progress' })
      .getByText('Copying to Photos')
      .waitFor({ timeout: 10_000 });
  });

  it('offers no floating F while it is switched off', async () => {
    const { page, send } = await openHidden({ settings: { floatingFEnabled: false } });
    await send.started('7', PLANNED);
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.getByRole('button', { name: 'Open full Fenk' }).waitFor();
    expect(await card.getByRole('button', { name: 'Show the floating F' }).count()).toBe(0);
  });

  it('shows a hidden window compact before it asks whether to put the computer to sleep', async () => {
    const { home, host, page, send, invoked } = await openHidden({
      settings: { completionAction: 'sleep' },
    });
    host.answers.run_completion_action = null;
    await send.started('7', PLANNED);
    const card = page.getByRole('region', { name: 'Fenk transfer' });
    await card.getByRole('button', { name: 'Hide — the transfer keeps running' }).click();
    await expect.poll(() => invoked('hide_presentation').length).toBe(1);

    const asked: { message: string; shownBefore: boolean }[] = [];
    page.on('dialog', (dialog) => {
      asked.push({
        message: dialog.message(),
        shownBefore: invoked('set_presentation').some(
          (args) => args.mode === 'compact' && args.activate === true,
        ),
      });
      void dialog.accept();
    });
    await send.progress(progressAt(1));
    await send.complete({ totalFiles: 2, totalBytes: TOTAL, elapsedSecs: 1.4, avgSpeedMbps: 38.5 });
    home.copies[0]!.finish();
    await expect.poll(() => invoked('run_completion_action')).toEqual([{ action: 'sleep' }]);
    expect(asked).toEqual([
      { message: expect.stringContaining('put the computer to sleep'), shownBefore: true },
    ]);
  });
});
