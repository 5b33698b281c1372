// Records the clips a page starts playing through Web Audio, by the address each was fetched from.
import type { Page } from 'playwright-core';

/** Install before the page loads. */
export async function recordPlays(page: Page): Promise<void> {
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

/** The clip's name without its folder and content hash: "pause" for /assets/pause-1a2b.mp3. */
export const clipName = (path: string) =>
  path.replace(/^\/assets\//, '').replace(/-[\w-]+\.mp3$/, '');

/** The clips played since the last take, by name; waits until at least `count` were played. */
export async function takePlays(page: Page, count: number): Promise<string[]> {
  await page.waitForFunction((n) => (window as any).__played.length >= n, count);
  const played: string[] = await page.evaluate(() => (window as any).__played.splice(0));
  return played.map(clipName);
}
