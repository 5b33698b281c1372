// The History tab in Chromium: the list by day with its filter and search, clearing, "Open folder"
// and "Copy again"; the receipts aside with its paging, notices and a retry of failed files; the
// keyboard and axe-core.
import type { BrowserContextOptions, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './support/axe';
import { usePageHarness } from './support/harness';
import { engine, homeHost, photoConflict } from './support/home-host';
import { sampleHistory } from './support/home-scenes';
import { OPEN_DIALOG, Refusal } from './support/mock-host';
import { failedCopyEntry, receiptHistory } from './support/receipt-fixtures';

const harness = usePageHarness();
/** A busy machine may take a while to render a long list or record a copy. */
const poll = <T>(read: () => T) => expect.poll(read, { timeout: 20_000 });
// At least two hours into the local day, so that the sample's copies of an hour or
// an hour and a half ago are today's however early the tests run.
const NOW = Math.max(
  Math.floor(Date.now() / 1000),
  Math.floor(new Date().setHours(2, 0, 0, 0) / 1000),
);

async function openHistory(
  history: unknown[],
  context: BrowserContextOptions = {},
  nowMs?: number,
) {
  const home = homeHost({ history });
  Object.assign(home.answers, {
    clear_transfer_history: () => {
      home.history.splice(0);
      return null;
    },
    open_receipt_folder: null,
    export_verified_receipt: true,
    prepare_retry_failed: [],
  });
  const { host, context: browser } = await harness.newHost(home.answers, context);
  if (nowMs !== undefined) await browser.clock.setFixedTime(nowMs);
  const page = await host.open('main');
  await page.getByRole('heading', { name: 'Drives' }).waitFor();
  await page.keyboard.press('Control+h');
  await page.getByRole('heading', { name: 'History', level: 1 }).waitFor();
  const invoked = (command: string) =>
    host
      .callsOf('main', 'invoke')
      .filter((call) => call.name === command)
      .map((call) => call.args as Record<string, unknown>);
  return { home, host, page, invoked };
}

/** The History list's day groups, without the receipts aside. */
const dayGroups = (page: Page) => page.locator('section[aria-label]:not(aside section)');
/** Each History card's line under its title (time · size · outcome · destination), in order. */
const cardLines = (page: Page) =>
  page
    .locator('p.truncate.text-xs')
    .evaluateAll((lines) =>
      lines.filter((line) => !line.closest('aside')).map((line) => line.textContent ?? ''),
    );
const cards = (page: Page) => page.getByRole('button', { name: /^Copy again: / });
const receiptsPanel = (page: Page) => page.getByRole('region', { name: 'Receipts' });

describe('History', () => {
  it('lists copies by day, filters and searches them, and copies one again from Home', async () => {
    const { page, invoked } = await openHistory(sampleHistory(NOW));
    await page.getByRole('heading', { name: 'Today', level: 2 }).waitFor();
    await expect.poll(() => cards(page).count()).toBe(4);

    const filter = page.getByRole('radiogroup', { name: 'Filter' });
    await filter.getByRole('radio', { name: 'Stopped' }).click();
    await expect.poll(() => cards(page).count()).toBe(1);
    await filter.getByRole('radio', { name: 'With skips' }).click();
    await expect.poll(() => cards(page).count()).toBe(1);
    // Arrow keys move the filter, as in a group of radio buttons.
    await page.keyboard.press('ArrowRight');
    await filter.getByRole('radio', { name: 'Stopped', checked: true }).waitFor();
    await filter.getByRole('radio', { name: 'All' }).click();

    await page.getByRole('searchbox', { name: 'Search history' }).fill('NAS');
    await expect.poll(() => cards(page).count()).toBe(1);
    await page.getByRole('searchbox', { name: 'Search history' }).fill('nothing like it');
    await expect.poll(() => cards(page).count()).toBe(0);
    expect(await page.getByText('Every copy you make will appear here.').count()).toBe(0);
    await page.getByRole('searchbox', { name: 'Search history' }).fill('');

    await page.getByRole('button', { name: 'Copy again: 214 files → Photos' }).click();
    await page.getByRole('region', { name: 'Files to copy' }).waitFor();
    expect(invoked('describe_paths').at(-1)?.paths).toEqual(['/home/ana/Photos']);
  });

  it('opens a folder, tells when it cannot, and never copies again an entry without full paths', async () => {
    const history = sampleHistory(NOW);
    (history[3] as { sources: string[] }).sources = ['Photos'];
    const { home, page, invoked } = await openHistory(history);
    const againOld = page.getByRole('button', { name: 'Copy again: 214 files → Photos' });
    expect(await againOld.getAttribute('aria-disabled')).toBe('true');
    await againOld.focus();
    await page.keyboard.press('Enter');
    await page.getByText('This older entry has no full source paths').first().waitFor();
    expect(
      invoked('describe_paths').some((args) => (args.paths as string[]).includes('Photos')),
    ).toBe(false);

    home.answers.open_destination_folder = new Refusal({
      kind: 'missing_destination',
      message:
        '/mnt/nas/Shared can’t be reached. It may have been moved, renamed or disconnected. Choose another destination.',
    });
    await page.getByRole('button', { name: 'Open folder' }).nth(2).click();
    await page.getByText("Can't open folder").first().waitFor();
    await page
      .getByText(/\/mnt\/nas\/Shared can’t be reached/)
      .first()
      .waitFor();
    expect(invoked('open_destination_folder').at(-1)).toEqual({ path: '/mnt/nas/Shared' });
  });

  it('clears the history only after the user confirms', async () => {
    const { page, invoked } = await openHistory(sampleHistory(NOW));
    const answers: boolean[] = [false, true];
    const questions: string[] = [];
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void (answers.shift() ? dialog.accept() : dialog.dismiss());
    });
    await page.getByRole('button', { name: 'Clear history' }).click();
    await expect.poll(() => questions.length).toBe(1);
    expect(invoked('clear_transfer_history')).toEqual([]);
    await page.getByRole('button', { name: 'Clear history' }).click();
    await page.getByText('Every copy you make will appear here.').waitFor();
    expect(questions[0]).toBe(
      'Clear all transfer history and local verification evidence? Copied files and exported receipts are not affected.',
    );
    expect(await page.getByRole('button', { name: 'Clear history' }).count()).toBe(0);
    // The receipts loaded before stay until the next copy is recorded.
    await receiptsPanel(page).getByText('View receipt').first().waitFor();
  });

  it('lists every copy, one whose stored time no date can hold among them', async () => {
    // The store takes any whole number of seconds; past 8.64e12 a JavaScript date holds none.
    const history = sampleHistory(NOW);
    history.push({ ...history[3]!, id: 1, timestamp: 10 ** 13, destination: '/mnt/far' });
    const { page } = await openHistory(history);
    await poll(() => cards(page).count()).toBe(5);
    await page.getByRole('heading', { name: 'Today', level: 2 }).waitFor();
  });

  it('names days and times by the local calendar where the clocks skip a midnight', async () => {
    // In Santiago the night of 5 to 6 September 2026 goes from 24:00 straight to 01:00.
    const at = (iso: string) => Date.parse(iso) / 1000;
    const entries = [
      ['2026-09-06T01:05:00-03:00', '/mnt/a'],
      ['2026-09-05T23:59:00-04:00', '/mnt/b'],
      ['2026-09-05T00:00:00-04:00', '/mnt/c'],
      ['2026-09-04T23:59:00-04:00', '/mnt/d'],
    ].map(([time, destination], i) => ({
      ...sampleHistory(NOW)[0]!,
      id: i + 1,
      timestamp: at(time!),
      destination: destination!,
    }));
    const { page } = await openHistory(
      entries,
      { timezoneId: 'America/Santiago', locale: 'en-US' },
      Date.parse('2026-09-06T10:00:00-03:00'),
    );
    await poll(() => cards(page).count()).toBe(4);
    const groups = await dayGroups(page).locator('> h2').allTextContents();
    expect(groups).toEqual(['Today', 'Yesterday', 'Fri, Sep 4']);
    const times = (await cardLines(page)).map((line) => line.split(' · ')[0]!.replace(/\s/g, ' '));
    expect(times).toEqual(['01:05 AM', '11:59 PM', '12:00 AM', '11:59 PM']);
    await receiptsPanel(page)
      .getByText(/^Sep 6, 2026, 1:05\sAM$/)
      .waitFor();
  });

  it('is usable by keyboard and has no serious accessibility fault', async () => {
    const { page } = await openHistory(receiptHistory(NOW));
    await receiptsPanel(page).getByRole('button', { name: 'View receipt' }).first().click();
    await page.getByRole('region', { name: 'Receipt details' }).waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole('searchbox', { name: 'Search history' }).focus();
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('radio');
  });
});

describe('A long history', () => {
  // Two thousand copies over forty days, every fifth stopped, every seventh cancelled, every
  // third with skips; folders with right-to-left names, accents and very long names.
  const FOLDERS = [
    '/home/ana/عکس‌ها',
    '/home/ana/Ünterlagen',
    `/home/ana/${'long-name-'.repeat(30)}`,
  ];
  const LONG = 2000;
  const long = Array.from({ length: LONG }, (_, i) => {
    const outcome = i % 5 === 0 ? 'error' : i % 7 === 0 ? 'cancelled' : 'copied';
    const skipped = outcome === 'copied' && i % 3 === 0 ? 2 : 0;
    const at = NOW - 3600 - i * 1700;
    return {
      id: at * 1000,
      timestamp: at,
      sources: [`${FOLDERS[i % 3]}/${i}`],
      destination: `/media/ana/BACKUP/${i}`,
      totalFiles: 10,
      filesCopied: 10 - skipped,
      filesSkipped: skipped,
      filesErrored: outcome === 'error' ? 1 : 0,
      totalBytes: 2 ** 53 + i,
      elapsedSecs: 3,
      avgSpeedMbps: 1,
      privacyGuardEnabled: false,
      outcome,
      errorMessage: outcome === 'error' ? 'Write error (os error 1117)' : null,
    };
  });
  const count = (keeps: (entry: (typeof long)[number]) => boolean) => long.filter(keeps).length;

  // Each filter and search renders up to two thousand cards again: slow on a loaded machine.
  it(
    'shows every entry once, and filters and searches them truly',
    { timeout: 180_000 },
    async () => {
      const { page } = await openHistory(long);
      await poll(() => cards(page).count()).toBe(LONG);
      // Newest first, each once: the last part of each card's line is its destination.
      const destinations = (await cardLines(page)).map((line) => line.split(' · ').at(-1));
      expect(destinations).toEqual(long.map((entry) => entry.destination));

      const filter = page.getByRole('radiogroup', { name: 'Filter' });
      for (const [name, keeps] of [
        ['Stopped', (e) => e.outcome === 'error'],
        ['Cancelled', (e) => e.outcome === 'cancelled'],
        ['With skips', (e) => e.outcome === 'copied' && e.filesSkipped > 0],
        ['Copied', (e) => e.outcome === 'copied' && e.filesSkipped === 0],
      ] as const satisfies readonly (readonly [string, (e: (typeof long)[number]) => boolean])[]) {
        await filter.getByRole('radio', { name }).click();
        await poll(() => cards(page).count()).toBe(count(keeps));
      }
      await filter.getByRole('radio', { name: 'All' }).click();
      const search = page.getByRole('searchbox', { name: 'Search history' });
      for (const [text, keeps] of [
        ['عکس', (e) => e.sources[0]!.includes('عکس')],
        ['  ünterlagen ', (e) => e.sources[0]!.includes('Ünterlagen')],
        ['backup/29', (e) => e.destination.startsWith('/media/ana/BACKUP/29')],
      ] as const satisfies readonly (readonly [string, (e: (typeof long)[number]) => boolean])[]) {
        await search.fill(text);
        await poll(() => cards(page).count()).toBe(count(keeps));
      }

      const panel = receiptsPanel(page);
      await panel.getByRole('button', { name: 'Show older receipts' }).click();
      await panel.getByRole('button', { name: 'Show older receipts' }).click();
      const shown = await panel
        .locator('li.f-raised-row p.truncate')
        .evaluateAll((lines) => lines.map((line) => line.textContent));
      expect(shown).toEqual(long.slice(0, 15).map((entry) => entry.destination));
    },
  );
});

describe('Receipts', () => {
  it('shows five receipts at a time and a receipt a hundred rows at a time', async () => {
    const { page } = await openHistory(receiptHistory(NOW));
    const panel = receiptsPanel(page);
    await expect.poll(() => panel.getByRole('button', { name: 'View receipt' }).count()).toBe(5);
    await panel.getByRole('button', { name: 'Show older receipts' }).click();
    await panel.getByRole('button', { name: 'Show older receipts' }).click();
    await expect.poll(() => panel.getByRole('button', { name: 'View receipt' }).count()).toBe(12);
    expect(await panel.getByRole('button', { name: 'Show older receipts' }).count()).toBe(0);

    await panel.getByRole('button', { name: 'View receipt' }).first().click();
    const detail = page.getByRole('region', { name: 'Receipt details' });
    const rows = () => detail.getByRole('list', { name: 'Files' }).getByRole('listitem').count();
    await expect.poll(rows).toBe(100);
    await detail.getByRole('button', { name: 'Show more files' }).click();
    await expect.poll(rows).toBe(200);
    await detail.getByRole('button', { name: 'Show more files' }).click();
    await expect.poll(rows).toBe(250);
    expect(await detail.getByRole('button', { name: 'Show more files' }).count()).toBe(0);
    await detail.getByRole('button', { name: 'Close receipt' }).click();
    await detail.waitFor({ state: 'detached' });
    // The panel never grows wider than its aside.
    const widths = await page.evaluate(() => {
      const aside = document.querySelector('[data-fenk-theme="titanium"]')!;
      const section = aside.querySelector('section')!;
      return [section.scrollWidth, aside.clientWidth];
    });
    expect(widths[0]).toBeLessThanOrEqual(widths[1]!);
  });

  it('retries the failed files, asking first about changed sources, and copies them', async () => {
    const { home, page, host, invoked } = await openHistory([failedCopyEntry(NOW)]);
    home.answers.prepare_retry_failed = (args: { acceptChanged: boolean }) =>
      args.acceptChanged
        ? [
            {
              batchId: 'retry-1-1',
              sources: ['/home/ana/Photos/june/a.jpg'],
              destination: '/media/ana/BACKUP/Photos',
              symlinkMode: false,
              privacyGuard: false,
            },
          ]
        : new Refusal({
            kind: 'needs_confirmation',
            message:
              'a.jpg changed after the copy stopped. Retry with the version that’s there now?',
          });
    const panel = receiptsPanel(page);
    await panel.getByText('Partly copied').waitFor();
    await panel.getByRole('button', { name: 'Retry 1 failed' }).click();
    await panel.getByText('Retry with the current version?').waitFor();
    await panel.getByRole('button', { name: 'Retry with current version' }).click();
    await expect.poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toEqual({
      sources: ['/home/ana/Photos/june/a.jpg'],
      destination: '/media/ana/BACKUP/Photos',
      symlinkMode: false,
      privacyGuard: false,
      retryBatchId: 'retry-1-1',
    });
    expect(invoked('prepare_retry_failed')).toEqual([
      { transferId: String(NOW * 1000 - 60_000), destinationOverride: null, acceptChanged: false },
      { transferId: String(NOW * 1000 - 60_000), destinationOverride: null, acceptChanged: true },
    ]);
    await page.getByText('Retrying failed files').first().waitFor();
    void engine(host);
  });

  it('offers another destination when the recorded one is gone, and keeps the notice when the dialog is cancelled', async () => {
    const { home, page, invoked } = await openHistory([failedCopyEntry(NOW)]);
    home.answers.prepare_retry_failed = (args: { destinationOverride: string | null }) =>
      args.destinationOverride === null
        ? new Refusal({
            kind: 'missing_destination',
            message:
              '/media/ana/BACKUP/Photos can’t be reached. It may have been moved, renamed or disconnected. Choose another destination.',
          })
        : [];
    const panel = receiptsPanel(page);
    await panel.getByRole('button', { name: 'Retry 1 failed' }).click();
    await panel.getByText("Can't retry these files").waitFor();
    home.answers[OPEN_DIALOG] = null;
    await panel.getByRole('button', { name: 'Choose another destination' }).click();
    await page.waitForTimeout(200);
    await panel.getByText("Can't retry these files").waitFor();
    home.answers[OPEN_DIALOG] = '/home/ana/Documents';
    await panel.getByRole('button', { name: 'Choose another destination' }).click();
    await panel.getByText('Retry the failed files here?').waitFor();
    await panel.getByRole('button', { name: 'Retry failed here' }).click();
    await expect.poll(() => invoked('prepare_retry_failed').length).toBe(2);
    expect(invoked('prepare_retry_failed')[1]).toMatchObject({
      destinationOverride: '/home/ana/Documents',
      acceptChanged: false,
    });
  });

  it('lists an older line from its totals and says its receipt is not available', async () => {
    const { page } = await openHistory(sampleHistory(NOW));
    const panel = receiptsPanel(page);
    await panel.getByText('Failed').first().waitFor();
    const retry = panel.getByRole('button', { name: 'Retry 1 failed' });
    expect(await retry.isDisabled()).toBe(true);
    expect(await retry.getAttribute('title')).toBe(
      'These failed files cannot be retried exactly from this receipt. Copy them again from their source.',
    );
    await panel.getByRole('button', { name: 'View receipt' }).first().click();
    await panel.getByText('Receipt not available').waitFor();
  });

  it('lists a receipt damaged in the store from its totals and keeps the window usable', async () => {
    // Twelve copies, the four newest with a receipt that still passes the version test but lost a
    // part the list or the detail reads (as a flipped bit in a key leaves it).
    const history = receiptHistory(NOW);
    const damages: ((receipt: Record<string, unknown>) => void)[] = [
      (receipt) => delete receipt.privacySummary,
      (receipt) => delete receipt.securitySummary,
      (receipt) => delete (receipt.securitySummary as Record<string, unknown>).local,
      (receipt) => (receipt.items = [null, ...(receipt.items as unknown[])]),
    ];
    damages.forEach((damage, i) => damage(history[11 - i]!.receipt as Record<string, unknown>));
    const { page } = await openHistory(history);
    await poll(() => cards(page).count()).toBe(12);
    const panel = receiptsPanel(page);
    const views = panel.getByRole('button', { name: 'View receipt' });
    await expect.poll(() => views.count()).toBe(5);
    for (const damaged of [0, 1, 2, 3]) {
      await views.nth(damaged).click();
      await panel.getByText('Receipt not available').waitFor();
    }
    await views.nth(4).click();
    const detail = page.getByRole('region', { name: 'Receipt details' });
    await expect
      .poll(() => detail.getByRole('list', { name: 'Files' }).getByRole('listitem').count())
      .toBe(100);
    expect(await page.getByText('Something went wrong').count()).toBe(0);
  });

  it('wraps a failure text that names a long path in History and in the receipt', async () => {
    // The engine names the path it stopped at; a full path has no blank to break at.
    const folder =
      '/media/ana/BACKUP/Photos/2024/Summer_holiday_in_Portugal_with_the_whole_family/Day_03_Lisbon';
    const error = `${folder} exists and is not a directory`;
    const failed = failedCopyEntry(NOW);
    failed.errorMessage = error;
    const receipt = failed.receipt as unknown as {
      items: { error: string | null }[];
      failed: { error: string }[];
    };
    for (const row of [...receipt.items, ...receipt.failed]) if (row.error) row.error = error;
    const { page } = await openHistory([failed]);
    await receiptsPanel(page).getByRole('button', { name: 'View receipt' }).click();
    await page.getByRole('region', { name: 'Receipt details' }).waitFor();
    const notes = page.getByText(/exists and is not a directory$/);
    await expect.poll(() => notes.count()).toBe(2);
    // Each note shows its whole text inside its own box, not under the aside or cut at its edge.
    const overflows = await notes.evaluateAll((elements) =>
      elements.map((element) => element.scrollWidth - element.clientWidth),
    );
    expect(overflows).toEqual([0, 0]);
  });

  it('exports a verified receipt and tells when a folder cannot be opened', async () => {
    const history = [failedCopyEntry(NOW, { verified: true })];
    const { home, page, invoked } = await openHistory(history);
    const panel = receiptsPanel(page);
    await panel.getByRole('button', { name: 'View receipt' }).click();
    const detail = page.getByRole('region', { name: 'Receipt details' });
    await detail.getByText('Verified Delivery').waitFor();
    await detail.getByRole('button', { name: 'Export verified receipt' }).click();
    await expect
      .poll(() => invoked('export_verified_receipt'))
      .toEqual([{ transferId: '1'.repeat(70) }]);
    expect(await detail.getByRole('button', { name: 'Retry 1 failed' }).isDisabled()).toBe(true);

    home.answers.open_receipt_folder = new Refusal({
      kind: 'unavailable',
      message: 'This copy is no longer in your history.',
    });
    await detail.getByRole('button', { name: 'Open folder' }).click();
    await panel.getByText("Can't open this folder").waitFor();
    await panel.getByText('This copy is no longer in your history.').waitFor();
  });
});

describe('What a copy leaves behind', () => {
  const DESTINATION = '/media/ana/BACKUP/Photos';
  const hostOptions = {
    take_pending_send_to_fenk: null,
    show_quick_route: null,
    show_main_window: null,
    get_pending_route_files: [],
  };
  const NO_SPACE = 'Write error: No space left on device (os error 112)';
  const BUSY = 'Another copy is running. Wait for it to finish.';

  async function openHome(history: unknown[] = []) {
    const home = homeHost({ history });
    Object.assign(home.answers, hostOptions);
    const { host } = await harness.newHost(home.answers);
    const page = await host.open('main');
    await page.getByText('Pinned').first().waitFor();
    const send = engine(host);
    const copy = async (files: string[], options: Record<string, unknown> = {}) => {
      const before = home.copies.length;
      await host.inject('main', 'quick-route-selected', {
        destination: DESTINATION,
        files,
        options: { privacyGuard: false, symlinkMode: false, ...options },
      });
      await poll(() => home.copies.length).toBe(before + 1);
      return home.copies[before]!;
    };
    const recorded = (count: number) => poll(() => home.history.length).toBe(count);
    return { home, host, page, send, copy, recorded };
  }

  it('adds a copy that ends while History is open to the receipts, keeping what the user opened', async () => {
    const { page, send, copy, recorded } = await openHome(receiptHistory(NOW));
    // The copy starts on Home; the user then opens History and a receipt while it runs.
    const running = await copy(['/home/ana/IMG_0412.jpg']);
    await send.started('31', [{ name: 'IMG_0412.jpg', size: 4_800_000 }]);
    await page.keyboard.press('Control+h');
    await poll(() => cards(page).count()).toBe(12);
    const panel = receiptsPanel(page);
    const views = panel.getByRole('button', { name: 'View receipt' });
    await panel.getByRole('button', { name: 'Show older receipts' }).click();
    await expect.poll(() => views.count()).toBe(10);
    await views.nth(3).click();
    const detail = page.getByRole('region', { name: 'Receipt details' });
    const rows = detail.getByRole('list', { name: 'Files' }).getByRole('listitem');
    await detail.getByRole('button', { name: 'Show more files' }).click();
    await expect.poll(() => rows.count()).toBe(200);

    await send.outcomes('31', [{ fileIndex: 0, name: 'IMG_0412.jpg', status: 'copied' }]);
    await send.complete({
      totalFiles: 1,
      totalBytes: 4_800_000,
      elapsedSecs: 2,
      avgSpeedMbps: 2.3,
    });
    running.finish();
    await recorded(13);

    // The new receipt leads the list; the list keeps ten and the open receipt its 200 rows.
    const first = panel.locator('li.f-raised-row').first();
    await poll(() => first.innerText()).toContain('1 copied · 0 skipped · 0 failed');
    expect(await views.count()).toBe(10);
    expect(await rows.count()).toBe(200);
    // The list of copies itself is read when the tab is opened.
    expect(await cards(page).count()).toBe(12);
  });

  it('tells each way a copy ended in History and its receipt, from the engine events on', async () => {
    const { page, send, copy, recorded } = await openHome();

    // One photo copied with GPS removal.
    const photo = await copy(['/home/ana/IMG_0412.jpg'], { privacyGuard: true });
    await send.started('11', [{ name: 'IMG_0412.jpg', size: 4_800_000 }]);
    await send.outcomes('11', [
      { fileIndex: 0, name: 'IMG_0412.jpg', status: 'copied', gpsOutcome: 'removed' },
    ]);
    await send.complete({
      totalFiles: 1,
      totalBytes: 4_800_000,
      elapsedSecs: 2,
      avgSpeedMbps: 2.3,
    });
    photo.finish();
    await recorded(1);

    // Three files that stop at the second when the disk is full.
    const full = await copy(['/home/ana/Documents']);
    await send.started('12', [
      { name: 'Documents/a.txt', size: 1000 },
      { name: 'Documents/b.txt', size: 2000 },
      { name: 'Documents/c.txt', size: 3000 },
    ]);
    await send.outcomes('12', [{ fileIndex: 0, name: 'Documents/a.txt', status: 'copied' }]);
    await send.progress({
      currentFile: 'Documents/b.txt',
      fileIndex: 1,
      totalFiles: 3,
      bytesCopied: 1500,
      bytesAccounted: 1500,
      totalBytes: 6000,
      speedMbps: 1,
      avgSpeedMbps: 1,
      activeElapsedSecs: 1,
      percent: 25,
    });
    await send.error({ file: 'Documents/b.txt', error: NO_SPACE, fileIndex: 1 });
    full.finish(NO_SPACE);
    await recorded(2);

    // Two files, cancelled after the first.
    const cancelled = await copy(['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg']);
    await send.started('13', [
      { name: 'IMG_0412.jpg', size: 4_800_000 },
      { name: 'IMG_0413.jpg', size: 5_100_000 },
    ]);
    await send.outcomes('13', [{ fileIndex: 0, name: 'IMG_0412.jpg', status: 'copied' }]);
    await send.cancelled({
      filesCompleted: 1,
      totalFiles: 2,
      bytesCopied: 4_800_000,
      partialFileCleaned: null,
    });
    cancelled.finish('Transfer cancelled');
    await recorded(3);

    // Refused before it started.
    const refused = await copy(['/home/ana/notes.txt']);
    refused.finish(BUSY);
    await recorded(4);
    // Home's aside lists each recorded copy at once.
    const aside = page.getByRole('complementary', { name: 'Activity' });
    for (const title of ['0 files → Photos', '2 files → Photos', '3 files → Photos']) {
      await aside.getByText(title).first().waitFor();
    }

    await page.keyboard.press('Control+h');
    await page.getByRole('heading', { name: 'History', level: 1 }).waitFor();
    // Every day's cards, should the copies straddle a midnight.
    const days = dayGroups(page);
    await poll(() => cards(page).count()).toBe(4);
    // Copies recorded within one second keep the history's order, so the cards are compared as
    // a set.
    const shown = await days.locator('p.truncate.font-semibold').evaluateAll((titles) =>
      titles.map((title) => {
        const line = title.nextElementSibling?.textContent ?? '';
        return `${title.textContent} | ${line.slice(line.indexOf(' · ') + 3)}`;
      }),
    );
    expect(shown.sort()).toEqual([
      `0 files → Photos | 0 B · stopped · ${DESTINATION}`,
      `1 file → Photos | 4.58 MB · copied · ${DESTINATION}`,
      `2 files → Photos | 4.58 MB · cancelled · ${DESTINATION}`,
      `3 files → Photos | 1.46 KB · stopped · ${DESTINATION}`,
    ]);
    await days
      .getByText("There isn't enough free space on the destination to finish this copy.")
      .waitFor();
    await days.getByText(BUSY).waitFor();
    const filter = page.getByRole('radiogroup', { name: 'Filter' });
    for (const [name, count] of [
      ['Stopped', 2],
      ['Cancelled', 1],
      ['Copied', 1],
      ['With skips', 0],
    ] as const) {
      await filter.getByRole('radio', { name }).click();
      await poll(() => cards(page).count()).toBe(count);
    }

    const panel = receiptsPanel(page);
    const rows = panel.locator('li.f-raised-row');
    await poll(() => rows.count()).toBe(4);
    const receipts = await rows.evaluateAll((items) =>
      items.map((item) => {
        const texts = [...item.querySelectorAll('span, p, li')].map((e) => e.textContent ?? '');
        return [texts[0], ...texts.slice(2)];
      }),
    );
    expect(receipts).toEqual([
      [
        'Nothing copied',
        DESTINATION,
        '0 copied · 0 skipped · 0 failed',
        // Refused before the engine counted anything.
        'Mac system files skipped · count unavailable',
        `Stopped: ${BUSY}`,
        'GPS: kept (removal not requested)',
        'Local AV: not run',
      ],
      [
        'Cancelled',
        DESTINATION,
        '1 copied · 0 skipped · 0 failed · 1 cancelled',
        'GPS: kept (removal not requested)',
        'Local AV: not run',
      ],
      [
        'Partly copied',
        DESTINATION,
        '1 copied · 0 skipped · 1 failed',
        '1 file not attempted because the copy stopped',
        'GPS: kept (removal not requested)',
        'Local AV: not run',
      ],
      [
        'Copied',
        DESTINATION,
        '1 copied · 0 skipped · 0 failed',
        'GPS: removed from 1 · none found in 0',
        'Local AV: not run',
      ],
    ]);

    // The stopped copy's failed file lies in its one source folder: a retry can find it.
    const retries = await rows
      .getByRole('button', { name: /^Retry/ })
      .evaluateAll((buttons) =>
        buttons.map((button) => [button.textContent, (button as HTMLButtonElement).disabled]),
      );
    expect(retries).toEqual([
      ['Retry failed', true],
      ['Retry failed', true],
      ['Retry 1 failed', false],
      ['Retry failed', true],
    ]);

    const detail = page.getByRole('region', { name: 'Receipt details' });
    const files = detail.getByRole('list', { name: 'Files' }).getByRole('listitem');
    const detailRows = () =>
      files.evaluateAll((items) =>
        items.map((item) => (item as HTMLElement).innerText.split('\n').filter(Boolean)),
      );
    await rows.nth(2).getByRole('button', { name: 'View receipt' }).click();
    await detail.getByRole('heading', { name: `Partly copied · ${DESTINATION}` }).waitFor();
    expect(await detailRows()).toEqual([
      ['a.txt', 'Copied'],
      [
        'b.txt',
        'Failed',
        "There isn't enough free space on the destination to copy b.txt.",
        'Technical details',
      ],
    ]);
    expect(await files.nth(1).locator('[title]').first().getAttribute('title')).toBe(
      'Documents/b.txt',
    );
    await rows.nth(1).getByRole('button', { name: 'View receipt' }).click();
    await detail.getByRole('heading', { name: `Cancelled · ${DESTINATION}` }).waitFor();
    expect(await detailRows()).toEqual([
      ['IMG_0412.jpg', 'Copied'],
      ['IMG_0413.jpg', 'Cancelled'],
    ]);
    await rows.nth(3).getByRole('button', { name: 'View receipt' }).click();
    await detail.getByRole('heading', { name: `Copied · ${DESTINATION}` }).waitFor();
    expect(await detailRows()).toEqual([['IMG_0412.jpg', 'Copied', 'GPS removed']]);
    await rows.nth(0).getByRole('button', { name: 'View receipt' }).click();
    await detail.getByRole('heading', { name: `Nothing copied · ${DESTINATION}` }).waitFor();
    expect(await files.count()).toBe(0);
  });

  it('records a skipped conflict, the options and the destination of a saved workflow', async () => {
    const { home, host, page, send, copy, recorded } = await openHome();
    const ARCHIVE = '/home/ana/Archive';
    const verifiedId = `1${'2'.repeat(69)}`;
    const run = await copy(['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'], {
      verifiedDelivery: true,
      workflowId: 'w1',
    });
    await host.inject('main', 'transfer-started', {
      transferId: verifiedId,
      totalFiles: 2,
      totalBytes: 9_900_000,
      skippedSystemFiles: 0,
      completionMode: 'verified',
      workflowDestination: ARCHIVE,
      files: [
        { name: 'IMG_0412.jpg', size: 4_800_000, index: 0 },
        { name: 'IMG_0413.jpg', size: 5_100_000, index: 1 },
      ],
    });
    await send.conflict(photoConflict(verifiedId));
    await page.getByRole('button', { name: 'Skip this file' }).click();
    await send.outcomes(verifiedId, [
      { fileIndex: 0, name: 'IMG_0412.jpg', status: 'skipped' },
      { fileIndex: 1, name: 'IMG_0413.jpg', status: 'copied', write: 'flushed' },
    ]);
    await send.complete({
      totalFiles: 2,
      totalBytes: 5_100_000,
      elapsedSecs: 1,
      avgSpeedMbps: 4.9,
    });
    run.finish();
    await recorded(1);
    expect(home.history[0]).toMatchObject({
      destination: ARCHIVE,
      totalFiles: 2,
      filesCopied: 1,
      filesSkipped: 1,
      outcome: 'copied',
      receipt: {
        destination: ARCHIVE,
        options: {
          symlinkMode: false,
          privacyGuard: false,
          verifiedDelivery: true,
          workflowId: 'w1',
        },
        counts: { copied: 1, skipped: 1, failed: 0, cancelled: 0, total: 2 },
        completionMode: 'verified',
        writes: { cached: 0, flushed: 1, unreported: 0 },
      },
    });

    await page.keyboard.press('Control+h');
    const card = dayGroups(page);
    await card.getByText('2 files → Archive').waitFor();
    await card.getByText(/ · 1 copied, 1 skipped · \/home\/ana\/Archive$/).waitFor();
    await page
      .getByRole('radiogroup', { name: 'Filter' })
      .getByRole('radio', { name: 'With skips' })
      .click();
    await poll(() => cards(page).count()).toBe(1);
    const receipt = receiptsPanel(page).locator('li.f-raised-row');
    await receipt.getByText('1 copied · 1 skipped · 0 failed').waitFor();
    await receipt.getByText('1 skipped by your conflict choice').waitFor();
  });
  it('records a Verified Delivery copy cancelled while files waited for their proof as unproven', async () => {
    const { home, host, page, send, copy, recorded } = await openHome();
    const verifiedId = `1${'4'.repeat(69)}`;
    // The native side marks the receipt from the copy's journal, which a cancelled copy never
    // finishes.
    home.answers.append_transfer_history = (args: unknown) => {
      const { entry, nativeTransferId } = args as {
        entry: { receipt: Record<string, unknown> };
        nativeTransferId: string | null;
      };
      entry.receipt.verifiedDelivery = { complete: false, transferId: nativeTransferId };
      entry.receipt.canRetryFailed = false;
      home.history.push(entry);
      return null;
    };
    const run = await copy(['/home/ana/Scans'], { verifiedDelivery: true });
    // As the engine sent them: two files proven and committed; the third, written and
    // waiting for its proof, removed at the cancel; the last never written.
    await host.inject('main', 'transfer-started', {
      transferId: verifiedId,
      totalFiles: 4,
      totalBytes: 16_000,
      skippedSystemFiles: 0,
      completionMode: 'verified',
      files: ['a', 'b', 'c', 'd'].map((name, index) => ({
        name: `Scans/${name}.pdf`,
        size: 4000,
        index,
      })),
    });
    await send.outcomes(verifiedId, [
      { fileIndex: 0, name: 'Scans/a.pdf', status: 'copied', write: 'flushed' },
      { fileIndex: 1, name: 'Scans/b.pdf', status: 'copied', write: 'flushed' },
    ]);
    await send.cancelled({
      filesCompleted: 2,
      totalFiles: 4,
      bytesCopied: 12_000,
      partialFileCleaned: 'Scans/c.pdf',
    });
    run.finish('Transfer cancelled');
    await recorded(1);
    expect(
      host.callsOf('main', 'invoke').find((call) => call.name === 'append_transfer_history')?.args,
    ).toMatchObject({ nativeTransferId: verifiedId });
    expect(home.history[0]).toMatchObject({
      outcome: 'cancelled',
      filesCopied: 2,
      receipt: {
        counts: { copied: 2, skipped: 0, failed: 0, cancelled: 1, total: 4 },
        notAttempted: 1,
        options: { verifiedDelivery: true },
        completionMode: 'verified',
      },
    });

    await page.keyboard.press('Control+h');
    const panel = receiptsPanel(page);
    const row = panel.locator('li.f-raised-row');
    await row.getByText('2 copied · 0 skipped · 0 failed · 1 cancelled').waitFor();
    await row.getByText('1 file not attempted because the copy stopped').waitFor();
    expect(await row.getByRole('button', { name: 'Retry failed' }).isDisabled()).toBe(true);
    await row.getByRole('button', { name: 'View receipt' }).click();
    const detail = page.getByRole('region', { name: 'Receipt details' });
    await detail.getByText('Verification incomplete').waitFor();
    const files = await detail
      .getByRole('list', { name: 'Files' })
      .getByRole('listitem')
      .evaluateAll((items) =>
        items.map((item) => (item as HTMLElement).innerText.split('\n').filter(Boolean)),
      );
    expect(files).toEqual([
      ['a.pdf', 'Copied'],
      ['b.pdf', 'Copied'],
      ['c.pdf', 'Cancelled'],
    ]);
    expect(await detail.getByRole('button', { name: 'Export verified receipt' }).count()).toBe(0);
    expect(await detail.getByText('Verified Delivery', { exact: true }).count()).toBe(0);
  });
});
