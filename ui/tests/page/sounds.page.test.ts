import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';
import { engine, homeHost } from './support/home-host';
import { sampleHistory } from './support/home-scenes';
import { OPEN_DIALOG } from './support/mock-host';
import { recordPlays, takePlays } from './support/sound-plays';

const harness = usePageHarness();

const CONTROLS = `
  <button id="copy">Copy</button>
  <div role="tab" id="tab">History</div>
  <button id="disabled" disabled>Copy</button>
  <div role="button" aria-disabled="true" id="aria-disabled">Open</div>
  <div data-own-sound><button id="pause">Pause</button></div>
  <p id="text">Some text</p>`;

describe('click sound', () => {
  it('sounds for button-like controls, once per click, but not where a control has its own', async () => {
    const { host } = await harness.newHost();
    const page = await host.open('main', { beforeLoad: recordPlays });
    await page.getByText('Fenk', { exact: true }).waitFor();
    await page.evaluate((html) => document.body.insertAdjacentHTML('beforeend', html), CONTROLS);

    // Silent controls first: a wrongly played click would be decoded with the first real one.
    // Forced, as the user's click lands whether or not the control is enabled.
    for (const id of ['pause', 'text', 'aria-disabled', 'disabled']) {
      await page.click(`#${id}`, { force: true });
    }
    await page.click('#copy');
    await page.click('#copy');
    await page.click('#tab');

    await page.waitForFunction(() => (window as any).__played.length >= 3);
    await page.waitForTimeout(300);
    const played: string[] = await page.evaluate(() => (window as any).__played);
    expect(played).toHaveLength(3);
    for (const path of played) expect(path).toMatch(/^\/assets\/hover_click-[\w-]+\.mp3$/);
  });
});

describe("a copy's sounds in the main window", () => {
  it('plays each sound of the copy once, at its moment, and no click beside its own', async () => {
    const home = homeHost({ history: sampleHistory(Math.floor(Date.now() / 1000)) });
    const { host } = await harness.newHost(home.answers);
    const page = await host.open('main', { beforeLoad: recordPlays });
    await page.getByText('Not connected').waitFor();
    const send = engine(host);
    /** Waits for the sounds a step should play, then hands them over. */
    const playsOf = (count: number) => takePlays(page, count);

    host.answers[OPEN_DIALOG] = ['/home/ana/IMG_0412.jpg', '/home/ana/IMG_0413.jpg'];
    await page.getByRole('button', { name: 'Add files' }).click();
    expect(await playsOf(1)).toEqual(['hover_click']);
    // A dock takes the staged files with its own sound: the copy's, not a click.
    await page.getByRole('button', { name: /^Copy 2 files to Photos, / }).click();
    expect(await playsOf(1)).toEqual(['copy_2_signature_piano']);

    const planned = [
      { name: 'IMG_0412.jpg', size: 4_800_000 },
      { name: 'IMG_0413.jpg', size: 5_100_000 },
    ];
    const progress = (bytes: number, fileIndex: number) => ({
      currentFile: planned[fileIndex]!.name,
      fileIndex,
      totalFiles: 2,
      bytesCopied: bytes,
      bytesAccounted: bytes,
      totalBytes: 9_900_000,
      speedMbps: 40,
      avgSpeedMbps: 38.5,
      activeElapsedSecs: bytes / 9_900_000,
      percent: (bytes / 99_000) | 0,
    });
    await send.started('7', planned);
    await send.progress(progress(2_000_000, 0));
    await page.getByRole('button', { name: 'Pause' }).click();
    expect(await playsOf(1)).toEqual(['pause']);
    // Resumed by the key: the resume sound, and the copy's own sound not again.
    await page.getByRole('button', { name: 'Resume' }).waitFor();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Space');
    expect(await playsOf(1)).toEqual(['resume']);

    // The engine asks twice about one file and the card is drawn again: one warning.
    const conflict = {
      transferId: '7',
      conflictToken: '1',
      fileName: 'IMG_0413.jpg',
      fileIndex: 1,
      srcSize: 5_100_000,
      srcModifiedEpoch: 1_717_000_000,
      dstSize: 4_100_000,
      dstModifiedEpoch: 1_716_000_000,
    };
    await send.conflict(conflict);
    expect(await playsOf(1)).toEqual(['warning']);
    await send.conflict(conflict);
    // The answer is a plain button: its click, and no second warning before it.
    await page.getByRole('button', { name: 'Keep both', exact: true }).click();
    expect(await playsOf(1)).toEqual(['hover_click']);

    await send.progress(progress(9_900_000, 1));
    await send.complete({
      totalFiles: 2,
      totalBytes: 9_900_000,
      elapsedSecs: 1,
      avgSpeedMbps: 38.5,
    });
    home.copies[0]!.finish();
    expect(await playsOf(1)).toEqual(['success_1_signature_kalimba']);
    await page.getByText('2 files copied.').first().waitFor();
    await page.waitForTimeout(300);
    expect(await playsOf(0)).toEqual([]);
  });
});

describe('sound clips in the bundle', () => {
  it('every clip decodes in the browser', async () => {
    const { host } = await harness.newHost();
    const page = await host.open('main');
    const clips = harness.server.manifest.assets
      .filter((asset) => asset.contentType === 'audio/mpeg')
      .map((asset) => asset.path);
    expect(clips).toHaveLength(10);
    const seconds: number[] = await page.evaluate(async (paths) => {
      const context = new OfflineAudioContext(1, 1, 44100);
      const lengths: number[] = [];
      for (const path of paths) {
        const bytes = await (await fetch(path)).arrayBuffer();
        lengths.push((await context.decodeAudioData(bytes)).duration);
      }
      return lengths;
    }, clips);
    // Their lengths and formats are checked against the clip table by the unit tests.
    for (const length of seconds) expect(length).toBeGreaterThan(0.25);
  });
});
