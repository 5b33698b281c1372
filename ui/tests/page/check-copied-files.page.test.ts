// "Check copied files" in Chromium, opened from a finished copy's card: the files of the scan
// session, the VirusTotal look-ups, the antivirus check, the session held while open, and axe-core.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './support/axe';
import { usePageHarness } from './support/harness';
import { engine, homeHost } from './support/home-host';
import { OPEN_DIALOG, Refusal, type MockHost } from './support/mock-host';

const harness = usePageHarness();

const ENTRIES = [
  { fileId: 'vt-transfer-3-file-0', transferId: 'vt-transfer-3', name: 'IMG_0412.jpg', size: 1024 },
  {
    fileId: 'vt-transfer-3-file-1',
    transferId: 'vt-transfer-3',
    name: 'a-very-long-name-of-an-installer-that-does-not-fit-on-one-line-of-the-dialog-v2.iso',
    size: 5_100_000,
  },
];

const NO_THREAT = {
  status: 'clear',
  provider: 'ClamAV',
  reason: 'ClamAV found no threat in 2 files.',
};

/** Copies two photos to the pinned dock and lets the copy complete. */
async function finishedCopy(host: MockHost, page: Page) {
  host.answers[OPEN_DIALOG] = ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'];
  await page.getByRole('button', { name: 'Add files' }).click();
  await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).click();
  const send = engine(host);
  await send.started('7', [
    { name: 'IMG_0412.jpg', size: 1024 },
    { name: 'IMG_0413.jpg', size: 5_100_000 },
  ]);
  await send.complete({ totalFiles: 2, totalBytes: 5_101_024, elapsedSecs: 1, avgSpeedMbps: 5 });
}

async function openCheck(answers: Record<string, unknown>) {
  const home = homeHost();
  Object.assign(home.answers, { hold_vt_authorization: null, ...answers });
  const { host } = await harness.newHost(home.answers);
  const page = await host.open('main');
  await page.getByRole('heading', { name: 'Drives' }).waitFor();
  await finishedCopy(host, page);
  await page.getByRole('button', { name: 'Check copied files' }).click();
  const dialog = page.getByRole('dialog', { name: 'Check copied files' });
  await dialog.waitFor();
  const invoked = (command: string) =>
    host
      .callsOf('main', 'invoke')
      .filter((call) => call.name === command)
      .map((call) => call.args);
  return { home, host, page, dialog, invoked };
}

describe('Check copied files', () => {
  it('checks with the installed antivirus, looks up hashes one at a time, and lets the session go on closing', async () => {
    let release: (value: unknown) => void = () => {};
    const { page, dialog, invoked } = await openCheck({
      get_vt_scan_entries: ENTRIES,
      open_vt_website: () => new Promise((resolve) => (release = resolve)),
      check_transfer_with_antivirus: NO_THREAT,
    });
    await dialog.getByText('0.00 MB').waitFor();
    await dialog.getByText('4.86 MB').waitFor();
    expect(invoked('hold_vt_authorization')).toEqual([{ held: true }]);

    await dialog.getByRole('button', { name: 'Check with installed antivirus' }).click();
    await dialog.getByText(NO_THREAT.reason).waitFor();
    expect(invoked('check_transfer_with_antivirus')).toEqual([{ transferId: 'vt-transfer-3' }]);

    await dialog
      .getByRole('button', { name: 'Look up hash for IMG_0412.jpg on VirusTotal' })
      .click();
    const other = dialog.getByRole('button', { name: /^Look up hash for a-very-long/ });
    await expect.poll(() => other.isDisabled()).toBe(true);
    expect(
      await dialog.getByRole('button', { name: 'Check with installed antivirus' }).isDisabled(),
    ).toBe(false);
    release(null);
    await dialog.getByText('Opened').waitFor();
    expect(await other.isDisabled()).toBe(false);
    expect(await seriousViolations(page, dialog)).toEqual([]);

    // Escape and clicks beside the dialog leave it open; its close button closes it.
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    expect(await dialog.isVisible()).toBe(true);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect
      .poll(() => invoked('hold_vt_authorization'))
      .toEqual([{ held: true }, { held: false }]);
  });

  // The compact view draws nothing but its card; the dialog stays open meanwhile, holding the
  // session, and comes back as the user left it, not as a new opening.
  it('comes back with its marks and result when the full window returns from the compact view', async () => {
    const { host, dialog, invoked } = await openCheck({
      get_vt_scan_entries: ENTRIES,
      open_vt_website: null,
      check_transfer_with_antivirus: NO_THREAT,
    });
    await dialog
      .getByRole('button', { name: 'Look up hash for IMG_0412.jpg on VirusTotal' })
      .click();
    await dialog.getByText('Opened').waitFor();
    await dialog.getByRole('button', { name: 'Check with installed antivirus' }).click();
    await dialog.getByText(NO_THREAT.reason).waitFor();
    await host.inject('main', 'presentation-changed', { mode: 'compact' });
    await dialog.waitFor({ state: 'detached' });
    await host.inject('main', 'presentation-changed', { mode: 'full' });
    await dialog.waitFor();
    expect(await dialog.getByText('Opened').count()).toBe(1);
    expect(await dialog.getByText(NO_THREAT.reason).count()).toBe(1);
    expect(invoked('get_vt_scan_entries')).toHaveLength(1);
    expect(invoked('hold_vt_authorization')).toEqual([{ held: true }]);
  });

  it('says so when the session has ended, and shows no antivirus section', async () => {
    const { dialog } = await openCheck({ get_vt_scan_entries: [] });
    await dialog.getByText('No completed transfer files are available for hash lookup.').waitFor();
    expect(await dialog.getByRole('region', { name: 'Installed antivirus' }).count()).toBe(0);
  });

  it('shows refusals: the list, a look-up and the check', async () => {
    const { home, page, dialog } = await openCheck({
      get_vt_scan_entries: ENTRIES,
      open_vt_website: new Refusal('Transferred file identity changed'),
      check_transfer_with_antivirus: new Refusal(
        'These copied files are no longer available to check',
      ),
    });
    await dialog
      .getByRole('button', { name: 'Look up hash for IMG_0412.jpg on VirusTotal' })
      .click();
    await dialog.getByText('Transferred file identity changed').waitFor();
    await dialog.getByRole('button', { name: 'Check with installed antivirus' }).click();
    await dialog.getByText('These copied files are no longer available to check').waitFor();

    await dialog.getByRole('button', { name: 'Close' }).click();
    home.answers.get_vt_scan_entries = new Refusal('The scan session could not be read');
    await page.getByRole('button', { name: 'Check copied files' }).click();
    await dialog.getByText('The scan session could not be read').waitFor();
    expect(await dialog.getByText('Transferred file identity changed').count()).toBe(0);
    expect(await dialog.getByRole('region', { name: 'Installed antivirus' }).count()).toBe(0);
  });
});
