// Faults a page test injects into the built bundle from outside, before the page's scripts run.
import type { Page } from 'playwright-core';

/** Makes every render of the main window's frame (its <main> element) throw with the message,
 * until the page sets window.__breakFrame to false. */
export async function breakTheFrame(page: Page, message: string): Promise<void> {
  await page.addInitScript((text) => {
    const hooks = window as unknown as { __breakFrame: boolean };
    hooks.__breakFrame = true;
    const create = Document.prototype.createElement;
    Document.prototype.createElement = function (
      this: Document,
      tag: string,
      options?: ElementCreationOptions,
    ) {
      if (hooks.__breakFrame && tag.toLowerCase() === 'main') throw new Error(text);
      return create.call(this, tag, options);
    } as typeof create;
  }, message);
}
