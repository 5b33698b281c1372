// Both windows against a host that refuses every command with its text: the pages go on, say what
// the user needs to know, keep what the user did, and leave no promise rejection unhandled.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';
import { OPEN_DIALOG, STAT, type MockHost } from './support/mock-host';
import { watchPage, type PageReport } from './support/page-watch';

const harness = usePageHarness();

const IMAGES = ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'];

async function mainWindowRoad(page: Page) {
  await page.getByRole('heading', { name: 'Drives' }).waitFor();
  await page.getByRole('button', { name: 'Add files' }).click();
  await page.getByRole('region', { name: 'Files to copy' }).getByText('Copy 2 files').waitFor();

  // Without the volumes the copy goes ahead; its refusal is the copy's failure, and Retry stays.
  await page.getByRole('button', { name: 'Choose another folder' }).click();
  const card = page.getByRole('region', { name: 'Current transfer' });
  await card.getByRole('heading', { name: 'Copy stopped' }).waitFor();
  await card
    .getByText(/Unknown command: copy_files/)
    .first()
    .waitFor();
  expect(await card.getByRole('button', { name: 'Retry' }).isEnabled()).toBe(true);

  await page.getByRole('tab', { name: 'History' }).click();
  await page.getByText('Every copy you make will appear here.').waitFor();
  await page.getByText('Receipts could not be loaded').waitFor();

  await page.getByRole('button', { name: 'Settings' }).click();
  const dialog = page.getByRole('dialog', { name: 'Settings' });
  await dialog.getByRole('tab', { name: 'Copying' }).click();
  const keepAwake = dialog.getByRole('switch', { name: 'Keep the PC awake while copying' });
  await keepAwake.click();
  await dialog.getByText("Couldn't save.").waitFor();
  expect(await keepAwake.getAttribute('aria-checked')).toBe('true');
}

async function quickRouteRoad(page: Page, host: MockHost) {
  // Without a route the picker offers only Close, which still dismisses.
  await page.getByRole('button', { name: 'Close' }).click();
  await expect
    .poll(() => host.callsOf('quick-route', 'emit').map((call) => call.name))
    .toEqual(['quick-route-dismissed']);
}

const ROADS: Array<[string, (page: Page, host: MockHost) => Promise<void>]> = [
  ['main', mainWindowRoad],
  ['quick-route', quickRouteRoad],
];

describe('a host that refuses every command', () => {
  it.each(ROADS)('leaves the %s window working', async (label, road) => {
    const { host } = await harness.newHost({
      [OPEN_DIALOG]: (options: { directory?: boolean }) =>
        options.directory ? '/home/ana/Documents' : IMAGES,
      [STAT]: { isDirectory: false, isFile: true },
    });
    let report: PageReport | undefined;
    const page = await host.open(label, {
      beforeLoad: async (p) => void (report = await watchPage(p)),
    });
    await road(page, host);
    expect(report?.errors).toEqual([]);
    expect(report?.consoleErrors).toEqual([]);
  });
});
