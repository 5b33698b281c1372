// A page that starts hidden, as the quick-route window starts: window.__show() shows it.
import type { Page } from 'playwright-core';

/** To be passed as beforeLoad when the page is opened. */
export async function hiddenUntilShown(page: Page) {
  await page.addInitScript(() => {
    let state: DocumentVisibilityState = 'hidden';
    Object.defineProperty(Document.prototype, 'visibilityState', { get: () => state });
    Object.defineProperty(Document.prototype, 'hidden', { get: () => state === 'hidden' });
    (window as any).__show = () => {
      state = 'visible';
      document.dispatchEvent(new Event('visibilitychange'));
    };
  });
}

/** Shows a page opened with hiddenUntilShown. */
export const showPage = (page: Page) => page.evaluate(() => (window as any).__show());
