import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';

const harness = usePageHarness();

/** Records the address of every clip the page starts playing through Web Audio. */
async function recordPlays(page: Page) {
  await page.addInitScript(() => {
    const played: string[] = [];
    (window as any).__played = played;
    const sourceOf = new WeakMap<object, string>();
    const readBytes = Response.prototype.arrayBuffer;
    Response.prototype.arrayBuffer = async function () {
      const bytes = await readBytes.call(this);
      sourceOf.set(bytes, new URL(this.url).pathname);
      return bytes;
    };
    const decode = BaseAudioContext.prototype.decodeAudioData;
    BaseAudioContext.prototype.decodeAudioData = async function (
      this: BaseAudioContext,
      bytes: ArrayBuffer,
    ) {
      const path = sourceOf.get(bytes) ?? 'unknown';
      const buffer = await decode.call(this, bytes);
      sourceOf.set(buffer, path);
      return buffer;
    } as typeof decode;
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args: Parameters<typeof start>) {
      played.push(this.buffer ? (sourceOf.get(this.buffer) ?? 'unknown') : 'no buffer');
      return start.apply(this, args);
    };
  });
}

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
