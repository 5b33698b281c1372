// The main road of the main window in Chromium: stage files, pick a dock, follow the copy the
// engine runs (scripted here event by event), answer a conflict, pause, resume, cancel, and the
// end of a copy with its history entry and the next queued copy.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';
import { engine, homeHost, photoConflict, type HomeHostOptions } from './support/home-host';
import { sampleHistory } from './support/home-scenes';
import { OPEN_DIALOG } from './support/mock-host';

const harness = usePageHarness();

const PHOTOS_DOCK = '/media/ana/BACKUP/Photos';
const IMAGES = ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'];
const PLANNED = [
  { name: 'IMG_0412.jpg', size: 4_800_000 },
  { name: 'IMG_0413.jpg', size: 5_100_000 },
];
const TOTAL = 9_900_000;

async function openHome(options: HomeHostOptions = {}) {
  const home = homeHost({ history: sampleHistory(Math.floor(Date.now() / 1000)), ...options });
  const { host } = await harness.newHost(home.answers);
  const page = await host.open('main');
  // The docks have loaded, and the check of their folders has answered.
  await page.getByText('Not connected').waitFor();
  const invoked = (command: string) =>
    host
      .callsOf('main', 'invoke')
      .filter((call) => call.name === command)
      .map((call) => call.args as Record<string, unknown>);
  return { home, host, page, send: engine(host), invoked };
}

const progressAt = (share: number, speedMbps = 40) => ({
  currentFile: 'IMG_0412.jpg',
  fileIndex: share < 0.48 ? 0 : 1,
  totalFiles: 2,
  bytesCopied: Math.round(TOTAL * share),
  bytesAccounted: Math.round(TOTAL * share),
  totalBytes: TOTAL,
  speedMbps,
  avgSpeedMbps: 38.5,
  activeElapsedSecs: 0.2 + share,
  percent: share * 100,
});

const capsuleTitle = (page: Page) =>
  page.getByRole('region', { name: 'Transfer progress' }).getByRole('heading').textContent();

async function blurFocus(page: Page) {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

describe('Home, the main road', () => {
  it('stages by the dialog, copies to a clicked dock, pauses and resumes, records the copy at its end and starts the queued one', async () => {
    const { home, host, page, send, invoked } = await openHome();
    host.answers[OPEN_DIALOG] = (options: { directory?: boolean }) =>
      options.directory ? '/home/ana/Documents' : IMAGES;

    await page.getByRole('button', { name: 'Add files' }).click();
    const staged = page.getByRole('region', { name: 'Files to copy' });
    await expect
      .poll(() => staged.getByRole('heading').textContent())
      .toBe('Copy 2 files · 9.44 MB');
    expect(host.callsOf('main', 'dialog')[0]?.args).toEqual({
      title: 'Add files to copy',
      directory: false,
      multiple: true,
    });

    await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).click();
    await expect.poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toEqual({
      sources: IMAGES,
      destination: PHOTOS_DOCK,
      symlinkMode: false,
      privacyGuard: false,
      retryBatchId: null,
    });
    await staged.waitFor({ state: 'detached' });

    await send.started('7', PLANNED);
    await send.progress(progressAt(0.4));
    await expect.poll(() => capsuleTitle(page)).toBe('Copying to Photos');
    await page
      .getByRole('region', { name: 'Transfer progress' })
      .getByText('40%', { exact: true })
      .waitFor();

    // Files staged during the copy and sent to another folder wait in the queue.
    host.answers[OPEN_DIALOG] = (options: { directory?: boolean }) =>
      options.directory ? '/home/ana/Documents' : ['/home/ana/notes.txt'];
    await page.keyboard.press('Control+o');
    await expect
      .poll(() => invoked('describe_paths').at(-1)?.paths)
      .toEqual(['/home/ana/notes.txt']);
    await page.getByRole('button', { name: 'Choose another folder' }).click();
    const queue = page.getByRole('region', { name: 'Next up' });
    await queue.getByText('1 batch waiting').waitFor();
    await queue.getByText('1 item · 1.5 KB').waitFor();
    await page.getByText('It starts after the current copy.').first().waitFor();
    expect(home.copies).toHaveLength(1);

    await page.getByRole('button', { name: 'Pause' }).click();
    await expect.poll(() => capsuleTitle(page)).toBe('Paused · Photos');
    await blurFocus(page);
    await page.keyboard.press('Space');
    await expect.poll(() => capsuleTitle(page)).toBe('Copying to Photos');
    expect(invoked('pause_transfer')).toHaveLength(1);
    expect(invoked('resume_transfer')).toHaveLength(1);

    await send.progress(progressAt(1));
    await send.outcomes('7', [
      { fileIndex: 0, name: 'IMG_0412.jpg', status: 'copied', write: 'flushed' },
      { fileIndex: 1, name: 'IMG_0413.jpg', status: 'copied', write: 'flushed' },
    ]);
    await send.complete({ totalFiles: 2, totalBytes: TOTAL, elapsedSecs: 1.4, avgSpeedMbps: 38.5 });
    home.copies[0]!.finish();

    await expect.poll(() => invoked('append_transfer_history').length).toBe(1);
    const { entry, nativeTransferId } = invoked('append_transfer_history')[0] as {
      entry: Record<string, unknown> & { receipt: Record<string, unknown> };
      nativeTransferId: unknown;
    };
    expect(Object.keys(entry)).toEqual([
      'id',
      'timestamp',
      'sources',
      'destination',
      'totalFiles',
      'filesCopied',
      'filesSkipped',
      'filesErrored',
      'totalBytes',
      'elapsedSecs',
      'avgSpeedMbps',
      'privacyGuardEnabled',
      'outcome',
      'errorMessage',
      'receipt',
    ]);
    expect(entry).toMatchObject({
      sources: IMAGES,
      destination: PHOTOS_DOCK,
      totalFiles: 2,
      filesCopied: 2,
      filesSkipped: 0,
      filesErrored: 0,
      totalBytes: TOTAL,
      outcome: 'copied',
      errorMessage: null,
    });
    expect(entry.timestamp).toBe(Math.floor((entry.id as number) / 1000));
    expect(entry.receipt).toMatchObject({
      version: 1,
      id: entry.id,
      transferId: String(entry.id),
      counts: { copied: 2, skipped: 0, failed: 0, cancelled: 0, total: 2 },
      writes: { cached: 0, flushed: 2, unreported: 0 },
    });
    expect(nativeTransferId).toBe('7');

    // The queued batch starts right away, and the copy that ended has the last word.
    await expect.poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toMatchObject({
      sources: ['/home/ana/notes.txt'],
      destination: '/home/ana/Documents',
    });
    await page.getByText('2 files copied.').first().waitFor();
    await queue.waitFor({ state: 'detached' });
    expect(
      await page.evaluate(() => JSON.parse(localStorage.getItem('fenk_route_recents') ?? '[]')),
    ).toEqual([PHOTOS_DOCK]);
  });

  it('drops beside the docks to stage, onto a ready dock to copy everything staged', async () => {
    const { home, host, page } = await openHome();
    const centre = async (name: RegExp | string) => {
      const box = (await page.getByRole('button', { name }).boundingBox())!;
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };

    const beside = await centre('See all history');
    await host.dragDrop('main', { type: 'drop', paths: ['/home/ana/notes.txt'], position: beside });
    await page.getByRole('region', { name: 'Files to copy' }).waitFor();

    // An offline dock highlights under the drag, and a drop onto it only stages.
    const offline = await centre(/^Copy 1 file to Shared, Not connected/);
    await host.dragDrop('main', { type: 'over', position: offline });
    const sharedCard = page.locator(`[data-dock-path="/mnt/nas/Shared"]`);
    expect(await sharedCard.getAttribute('class')).toContain('border-primary');
    await host.dragDrop('main', {
      type: 'drop',
      paths: ['/home/ana/report.pdf'],
      position: offline,
    });
    await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).waitFor();
    expect(await sharedCard.getAttribute('class')).not.toContain('border-primary');
    expect(home.copies).toHaveLength(0);

    const dock = await centre(/^Copy 2 files to Photos, /);
    await host.dragDrop('main', { type: 'enter', position: dock });
    await host.dragDrop('main', { type: 'drop', paths: IMAGES, position: dock });
    await expect.poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({
      sources: ['/home/ana/notes.txt', '/home/ana/report.pdf', ...IMAGES],
      destination: PHOTOS_DOCK,
    });
    await page.getByRole('region', { name: 'Files to copy' }).waitFor({ state: 'detached' });
  });

  it('copies from a drop onto a dock what is staged when the dropped files have been looked at', async () => {
    const { home, host, page } = await openHome();
    const describe = home.answers.describe_paths as (args: unknown) => unknown;
    // The dropped folder lies on a slow share: its look-up answers when the test says so.
    let answerSlow = () => {};
    host.answers.describe_paths = (args: unknown) => {
      const { paths } = args as { paths: string[] };
      if (!paths.includes('/home/ana/Photos')) return describe(args);
      return new Promise((resolve) => (answerSlow = () => resolve(describe(args))));
    };
    host.answers[OPEN_DIALOG] = IMAGES;
    await page.keyboard.press('Control+o');
    const staged = page.getByRole('region', { name: 'Files to copy' });
    await staged.getByRole('button', { name: 'Remove IMG_0413.jpg' }).waitFor();

    const box = (await page
      .getByRole('button', { name: /^Copy 2 files to Photos, / })
      .boundingBox())!;
    await host.dragDrop('main', {
      type: 'drop',
      paths: ['/home/ana/Photos'],
      position: { x: box.x + box.width / 2, y: box.y + box.height / 2 },
    });
    // While it is looked at, one staged file is removed and another one is added.
    await staged.getByRole('button', { name: 'Remove IMG_0413.jpg' }).click();
    host.answers[OPEN_DIALOG] = ['/home/ana/notes.txt'];
    await page.keyboard.press('Control+o');
    await staged.getByRole('button', { name: 'Remove notes.txt' }).waitFor();
    answerSlow();

    await expect.poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args).toMatchObject({
      sources: ['/home/ana/IMG_0412.jpg', '/home/ana/Photos', '/home/ana/notes.txt'],
      destination: PHOTOS_DOCK,
    });
    await staged.waitFor({ state: 'detached' });
  });

  it('picks a dock by its number key, but not one that is offline', async () => {
    const { home, host, page } = await openHome();
    host.answers[OPEN_DIALOG] = IMAGES;
    await page.keyboard.press('Control+o');
    await page.getByRole('region', { name: 'Files to copy' }).waitFor();
    await blurFocus(page);

    // Pinned Photos, then Archive, Shared (gone) and Taxes from the history, then the drives.
    await page.keyboard.press('3');
    await page.waitForTimeout(200);
    expect(home.copies).toHaveLength(0);
    await page.keyboard.press('6');
    await expect.poll(() => home.copies.length).toBe(1);
    expect(home.copies[0]!.args.destination).toBe('/media/ana/BACKUP');
  });

  it('answers a conflict on its card, for the rest of the copy, then cancels and records the cancellation', async () => {
    const { home, host, page, send, invoked } = await openHome();
    host.answers[OPEN_DIALOG] = IMAGES;
    await page.getByRole('button', { name: 'Add files' }).click();
    await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).click();
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.1));

    const conflict = photoConflict();
    await send.conflict(conflict);
    const card = page.getByRole('region', { name: 'Current transfer' });
    await card.getByRole('heading', { name: 'IMG_0412.jpg is already in Photos' }).waitFor();
    await card.getByText('Newer · larger').waitFor();
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.textContent))
      .toBe('Keep both');

    await card
      .getByRole('checkbox', { name: 'Do the same for later conflicts in this copy' })
      .check();
    await card.getByRole('button', { name: 'Replace existing' }).click();
    await expect
      .poll(() => invoked('resolve_conflict'))
      .toEqual([{ transferId: '7', conflictToken: '1', action: 'overwrite' }]);

    // A later conflict of the same copy is answered the same way without asking.
    await send.progress(progressAt(0.5));
    await send.conflict({
      ...conflict,
      conflictToken: '2',
      fileName: 'IMG_0413.jpg',
      fileIndex: 1,
    });
    await expect.poll(() => invoked('resolve_conflict').length).toBe(2);
    expect(invoked('resolve_conflict')[1]).toEqual({
      transferId: '7',
      conflictToken: '2',
      action: 'overwrite',
    });

    await send.progress(progressAt(0.6));
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await expect.poll(() => invoked('cancel_transfer').length).toBe(1);
    await send.cancelled({
      filesCompleted: 1,
      totalFiles: 2,
      bytesCopied: 5_000_000,
      partialFileCleaned: '/media/ana/BACKUP/Photos/IMG_0413.jpg',
    });
    home.copies[0]!.finish('Transfer cancelled');

    await card.getByRole('heading', { name: 'Copy cancelled' }).waitFor();
    await card
      .getByText(
        'Stopped after 1 of 2 files. Fenk removed the unfinished /media/ana/BACKUP/Photos/IMG_0413.jpg.',
      )
      .waitFor();
    await page
      .getByText(
        'Stopped after 1 of 2 files. Removed the unfinished "/media/ana/BACKUP/Photos/IMG_0413.jpg".',
      )
      .first()
      .waitFor();
    await expect.poll(() => invoked('append_transfer_history').length).toBe(1);
    expect(invoked('append_transfer_history')[0]!.entry).toMatchObject({
      outcome: 'cancelled',
      filesCopied: 1,
      totalBytes: 5_000_000,
      receipt: { counts: { copied: 0, cancelled: 1 } },
    });

    // Start over stages the same files again.
    await card.getByRole('button', { name: 'Start over' }).click();
    await page
      .getByRole('region', { name: 'Files to copy' })
      .getByText('Copy 2 files · 9.44 MB')
      .waitFor();
  });

  it('answers a question that came as the copy paused, then offers the paused copy its Resume', async () => {
    const { host, page, send, invoked } = await openHome();
    host.answers[OPEN_DIALOG] = IMAGES;
    await page.getByRole('button', { name: 'Add files' }).click();
    await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).click();
    await send.started('7', PLANNED);
    await send.progress(progressAt(0.1));
    await page.getByRole('button', { name: 'Pause' }).click();
    await expect.poll(() => capsuleTitle(page)).toBe('Paused · Photos');

    // The engine had reached a file already in the destination as the pause landed.
    await send.conflict(photoConflict());
    const card = page.getByRole('region', { name: 'Current transfer' });
    await card.getByRole('button', { name: 'Keep both', exact: true }).click();
    await expect
      .poll(() => invoked('resolve_conflict'))
      .toEqual([{ transferId: '7', conflictToken: '1', action: 'keep_both' }]);

    // The engine goes on with the answer only once the copy resumes.
    await expect.poll(() => page.getByRole('button', { name: 'Resume' }).count()).toBe(1);
    expect(await capsuleTitle(page)).toBe('Paused · Photos');
    await blurFocus(page);
    await page.keyboard.press('Space');
    await expect.poll(() => invoked('resume_transfer').length).toBe(1);
    await send.progress(progressAt(0.5));
    await expect.poll(() => capsuleTitle(page)).toBe('Copying to Photos');
    expect(invoked('resolve_conflict')).toHaveLength(1);
  });

  it('explains a failed copy, asks for the user beside it, and runs the whole copy again on Retry', async () => {
    const { home, host, page, send, invoked } = await openHome();
    host.answers[OPEN_DIALOG] = IMAGES;
    await page.getByRole('button', { name: 'Add files' }).click();
    await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).click();
    await send.started('7', PLANNED);
    await send.error({
      file: '/home/ana/IMG_0413.jpg',
      error: 'Write error: No space left on device (os error 112)',
      fileIndex: 1,
    });
    home.copies[0]!.finish('Write error: No space left on device (os error 112)');

    const card = page.getByRole('region', { name: 'Current transfer' });
    await card.getByRole('heading', { name: 'The destination is full' }).waitFor();
    await page.getByRole('complementary', { name: 'Activity' }).getByText('Copy stopped').waitFor();
    await expect.poll(() => invoked('append_transfer_history').length).toBe(1);
    expect(invoked('append_transfer_history')[0]!.entry).toMatchObject({
      outcome: 'error',
      filesErrored: 1,
      errorMessage: 'Write error: No space left on device (os error 112)',
    });

    await card.getByRole('button', { name: 'Retry' }).click();
    await expect.poll(() => home.copies.length).toBe(2);
    expect(home.copies[1]!.args).toEqual(home.copies[0]!.args);
  });
});

describe('the title bar and the window keys', () => {
  it('moves between the tabs by click, Ctrl+H and "See all history", and works the window buttons', async () => {
    const { host, page } = await openHome();
    const tab = (name: string) => page.getByRole('tab', { name });
    expect(await page.getByRole('button', { name: 'Compact view' }).count()).toBe(0);

    await page.keyboard.press('Control+h');
    await expect.poll(() => tab('History').getAttribute('aria-selected')).toBe('true');
    await tab('Home').click();
    await page.getByRole('button', { name: 'See all history' }).click();
    await expect.poll(() => tab('History').getAttribute('aria-selected')).toBe('true');
    await tab('Home').click();

    for (const name of ['Minimize', 'Maximize', 'Close (minimizes to tray)']) {
      await page.getByRole('button', { name, exact: true }).click();
    }
    expect(host.callsOf('main', 'window').map((call) => call.name)).toEqual(
      expect.arrayContaining(['minimize', 'toggleMaximize', 'close']),
    );
  });
});
