// Screenshots of both windows' pages in light and dark, for a look by eye; run with
// `npm run screenshots`. They land in test-results/screenshots and are not committed.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { serveBundle } from './support/bundle-server';
import type { BundleServer } from './support/bundle-server';
import { launchChromium } from './support/chromium';
import { breakTheFrame } from './support/faults';
import {
  conflict,
  copying,
  finished,
  homeSceneHost,
  openHome,
  staged,
} from './support/home-scenes';
import { MockHost } from './support/mock-host';
import { failedCopyEntry, receiptHistory } from './support/receipt-fixtures';

const folder = fileURLToPath(new URL('../../test-results/screenshots/', import.meta.url));
let server: BundleServer;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(folder, { recursive: true });
  server = await serveBundle();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const windows = [
  { label: 'main', size: { width: 1280, height: 800 }, floating: false },
  { label: 'quick-route', size: { width: 480, height: 380 }, floating: false },
];

for (const appearance of ['light', 'dark'] as const) {
  it(`Home idle, copying, with a conflict and finished, in ${appearance}`, async () => {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
      colorScheme: appearance,
    });
    const scene = homeSceneHost(Math.floor(Date.now() / 1000));
    const host = new MockHost(context, server.origin, scene.answers);
    await host.start();
    const page = await openHome(host);
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${folder}home-idle-${appearance}.png` });
    await staged(host, page);
    await page.screenshot({ path: `${folder}home-staged-${appearance}.png` });
    await copying(host, page);
    await page.screenshot({ path: `${folder}home-copying-${appearance}.png` });
    await page.getByRole('button', { name: 'View details' }).click();
    await page.waitForTimeout(200);
    await page.screenshot({ path: `${folder}home-copying-details-${appearance}.png` });
    await conflict(host, page);
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${folder}home-conflict-${appearance}.png` });
    await finished(host, page);
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${folder}home-finished-${appearance}.png` });
    await context.close();
  });

  for (const size of [
    { width: 1024, height: 680 },
    { width: 1600, height: 1000 },
  ]) {
    const tag = `${size.width}x${size.height}-${appearance}`;
    it(`History, a receipt, Settings and "Check copied files" at ${tag}`, async () => {
      const context = await browser.newContext({ viewport: size, colorScheme: appearance });
      const now = Math.floor(Date.now() / 1000);
      const scene = homeSceneHost(now);
      scene.history.push(failedCopyEntry(now), ...receiptHistory(now - 86_400 * 2).slice(0, 6));
      Object.assign(scene.answers, {
        get_hotkey_registration_error: null,
        get_hotkey_status: { active: false, error: null },
        hold_vt_authorization: null,
        get_vt_scan_entries: [
          { fileId: 'f-0', transferId: 't', name: 'IMG_0412.jpg', size: 4_800_000 },
          {
            fileId: 'f-1',
            transferId: 't',
            name: 'ubuntu-24.04.1-desktop-amd64-a-name-far-too-long-for-one-line.iso',
            size: 6_114_656_256,
          },
        ],
        check_transfer_with_antivirus: {
          status: 'partial',
          provider: 'ClamAV',
          reason: 'ClamAV checked 1 of 2 files; the other is larger than 64 MB.',
        },
      });
      scene.settings().globalHotkeyEnabled = true;
      scene.settings().routingRules = [
        { extension: 'mp4', destination: '/home/ana/Videos/Imported from the camera, 2024' },
      ];
      const host = new MockHost(context, server.origin, scene.answers);
      await host.start();
      const page = await openHome(host);
      await page.keyboard.press('Control+h');
      await page.getByRole('button', { name: 'View receipt' }).first().waitFor();
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${folder}history-${tag}.png` });
      await page.getByRole('button', { name: 'View receipt' }).first().click();
      await page.getByRole('region', { name: 'Receipt details' }).scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${folder}receipt-${tag}.png` });
      await page.getByRole('searchbox', { name: 'Search history' }).fill('no such folder');
      await page.screenshot({ path: `${folder}history-no-match-${tag}.png` });

      await page.getByRole('button', { name: 'Settings' }).click();
      for (const category of [
        'Appearance',
        'Copying',
        'File manager & shortcut',
        'Privacy & safety',
        'About',
      ]) {
        await page.getByRole('tab', { name: category }).click();
        if (category === 'Copying') {
          await page.getByRole('switch', { name: 'Limit copy speed' }).click();
        }
        await page.waitForTimeout(200);
        const name = category.split(' ')[0]!.toLowerCase();
        await page.screenshot({ path: `${folder}settings-${name}-${tag}.png` });
      }
      await page.getByRole('button', { name: 'Close settings' }).click();

      await page.getByRole('tab', { name: 'Home' }).click();
      await staged(host, page);
      await copying(host, page);
      await conflict(host, page);
      await finished(host, page);
      await page.getByRole('button', { name: 'Check copied files' }).click();
      await page.getByRole('button', { name: 'Check with installed antivirus' }).click();
      await page.getByText(/ClamAV checked/).waitFor();
      await page.screenshot({ path: `${folder}check-copied-files-${tag}.png` });
      await context.close();
    }, 180_000);
  }

  it(`the floating F in each material, in ${appearance}`, async () => {
    const context = await browser.newContext({
      viewport: { width: 760, height: 600 },
      colorScheme: appearance,
    });
    const host = new MockHost(context, server.origin, {
      get_settings: { floatingFEnabled: true, notificationSounds: false },
      get_pending_route: { files: ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'] },
      get_transfer_history: [],
      describe_paths: [],
      apply_f_region: { state: 'applied' },
      place_f_on_pointer_monitor: { state: 'placed', availableHeight: 1040 },
      set_f_theme: null,
    });
    await host.start();
    const page = await host.open('quick-route');
    await page.getByRole('group', { name: 'Fenk' }).waitFor();
    for (const material of ['titanium', 'glass', 'spatial']) {
      await host.inject('quick-route', 'f-theme-changed', material);
      await page.waitForTimeout(200);
      await page.screenshot({ path: `${folder}floating-f-${material}-${appearance}.png` });
      await page.keyboard.press('Alt+T');
      await page.waitForTimeout(200);
      await page.screenshot({ path: `${folder}floating-f-${material}-chooser-${appearance}.png` });
      await page.keyboard.press('Escape');
    }
    await context.close();
  });

  it(`error boundary in ${appearance}`, async () => {
    const context = await browser.newContext({
      viewport: { width: 1024, height: 680 },
      colorScheme: appearance,
    });
    const host = new MockHost(context, server.origin);
    await host.start();
    const page = await host.open('main', {
      beforeLoad: (p) =>
        breakTheFrame(
          p,
          'A long message from the failing view, too long for one line of the panel',
        ),
    });
    await page.getByText('Try again').waitFor();
    await page.screenshot({ path: `${folder}error-boundary-${appearance}.png` });
    await context.close();
  });

  it(`the quick-route picker with a route and its docks, in ${appearance}`, async () => {
    const context = await browser.newContext({
      viewport: { width: 480, height: 380 },
      colorScheme: appearance,
    });
    const pins = ['/media/ana/BACKUP/Photos', '/mnt/nas/Shared', '/home/ana/Old projects'];
    const host = new MockHost(context, server.origin, {
      get_settings: { floatingFEnabled: false, pinnedDestinations: pins },
      clear_f_region: null,
      get_pending_route: {
        files: ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg', '/home/ana/report.pdf', '/a/b'],
        source: 'hotkey',
      },
      get_transfer_history: [],
      describe_paths: (args: unknown) =>
        (args as { paths: string[] }).paths.map((path) => ({
          path,
          exists: path !== '/home/ana/Old projects',
        })),
    });
    await host.start();
    const page = await host.open('quick-route');
    await page.getByRole('button', { name: /^Copy here: Shared/ }).waitFor();
    await page.getByRole('textbox', { name: 'Destination' }).fill('/home/ana/Desk');
    await page.waitForTimeout(200);
    await page.screenshot({ path: `${folder}quick-route-picker-${appearance}.png` });
    await context.close();
  });

  for (const { label, size, floating } of windows) {
    it(`${label} in ${appearance}`, async () => {
      const context = await browser.newContext({ viewport: size, colorScheme: appearance });
      const host = new MockHost(context, server.origin, {
        get_settings: { floatingFEnabled: floating },
        clear_f_region: null,
      });
      await host.start();
      const page = await host.open(label);
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${folder}${label}-${appearance}.png` });
      // The start-up screen, with the application script held back, at two moments of its dots.
      if (label === 'main') {
        await page.route(/\/assets\/index-.*\.js$/, (route) => route.abort());
        await page.reload();
        for (const moment of [1, 2]) {
          await page.waitForTimeout(330);
          await page.screenshot({
            path: `${folder}${label}-start-up-${appearance}-${moment}.png`,
            clip: { x: 540, y: 340, width: 200, height: 120 },
          });
        }
      }
      await context.close();
    });
  }
}
