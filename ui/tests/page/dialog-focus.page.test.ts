// The main window's modal dialogs keep the keyboard inside them: F8 may take the focus to the
// notifications, but Tab and Shift+Tab out of there come back into the dialog rather than walking
// the window behind it.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';
import { engine, homeHost } from './support/home-host';
import { OPEN_DIALOG, type MockHost } from './support/mock-host';

const harness = usePageHarness();

/** Where the focus is: in the dialog, in the notifications, or elsewhere (named by its label). */
const focusPlace = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    if (active?.closest('[role="dialog"]')) return 'dialog';
    if (active?.closest('[role="region"][aria-label^="Notifications"]')) return 'notifications';
    return active?.getAttribute('aria-label') ?? active?.tagName ?? 'nothing';
  });

/** Copies a photo to the pinned dock and lets the copy complete (its toast stays on screen). */
async function finishedCopy(host: MockHost, page: Page) {
  host.answers[OPEN_DIALOG] = ['/home/ana/IMG_0412.jpg'];
  await page.getByRole('button', { name: 'Add files' }).click();
  await page.getByRole('button', { name: /^Copy 1 file to Photos, / }).click();
  const send = engine(host);
  await send.started('7', [{ name: 'IMG_0412.jpg', size: 1024 }]);
  await send.complete({ totalFiles: 1, totalBytes: 1024, elapsedSecs: 1, avgSpeedMbps: 5 });
}

const DIALOGS: Array<[string, (page: Page) => Promise<void>]> = [
  ['Settings', (page) => page.keyboard.press('Control+,')],
  [
    'Check copied files',
    (page) => page.getByRole('button', { name: 'Check copied files' }).click(),
  ],
];

describe('a modal dialog after F8', () => {
  it.each(DIALOGS)('%s takes Tab and Shift+Tab back from the notifications', async (name, open) => {
    const home = homeHost();
    Object.assign(home.answers, {
      get_hotkey_registration_error: null,
      get_hotkey_status: { active: false, error: null },
      hold_vt_authorization: null,
      get_vt_scan_entries: [],
    });
    const { host } = await harness.newHost(home.answers);
    const page = await host.open('main');
    await page.getByRole('heading', { name: 'Drives' }).waitFor();
    await finishedCopy(host, page);
    await page.getByText('Copy complete').first().waitFor();
    await open(page);
    await page.getByRole('dialog', { name }).waitFor();

    // The toast's own controls may be walked; the next step out of them is into the dialog.
    for (const key of ['Tab', 'Shift+Tab']) {
      await page.keyboard.press('F8');
      expect(await focusPlace(page), key).toBe('notifications');
      let place = 'notifications';
      for (let step = 0; step < 5 && place === 'notifications'; step++) {
        await page.keyboard.press(key);
        place = await focusPlace(page);
      }
      expect(place, key).toBe('dialog');
    }
  });
});

describe('a conflict that arrives while Settings is open', () => {
  it('leaves the focus in Settings, so that Space there answers nothing behind it', async () => {
    const home = homeHost();
    Object.assign(home.answers, {
      get_hotkey_registration_error: null,
      get_hotkey_status: { active: false, error: null },
    });
    const { host } = await harness.newHost(home.answers);
    const page = await host.open('main');
    await page.getByRole('heading', { name: 'Drives' }).waitFor();
    host.answers[OPEN_DIALOG] = ['/home/ana/IMG_0412.jpg'];
    await page.getByRole('button', { name: 'Add files' }).click();
    await page.getByRole('button', { name: /^Copy 1 file to Photos, / }).click();
    const send = engine(host);
    await send.started('7', [{ name: 'IMG_0412.jpg', size: 1024 }]);

    await page.keyboard.press('Control+,');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('tab', { name: 'Copying' }).click();
    const awake = dialog.getByRole('switch', { name: 'Keep the PC awake while copying' });
    await awake.focus();
    await send.conflict({
      transferId: '7',
      conflictToken: '1',
      fileName: 'IMG_0412.jpg',
      fileIndex: 0,
      srcSize: 1024,
      srcModifiedEpoch: 1_717_000_000,
      dstSize: 900,
      dstModifiedEpoch: 1_716_000_000,
    });
    await page.getByRole('heading', { name: 'IMG_0412.jpg is already in Photos' }).waitFor();
    expect(await focusPlace(page)).toBe('dialog');
    await page.keyboard.press('Space');
    await expect.poll(() => awake.getAttribute('aria-checked')).toBe('true');
    expect(host.callsOf('main', 'invoke').filter((c) => c.name === 'resolve_conflict')).toEqual([]);
  });
});
