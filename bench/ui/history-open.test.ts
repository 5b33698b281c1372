// Time the main window's page takes to show the History tab of 1,000 and of 10,000 recorded
// copies, and to show the list again after one change of the search text that keeps every entry,
// in Debian's Chromium against the built bundle and a mock host. The History view draws every entry
// it is given (there is no paging), so both times grow with the history; the figure is the median
// of a few rounds. Run through bench/ui/run-history-bench (a test file only so that vitest runs it).
import type { Page } from 'playwright-core';
import { usePageHarness } from '../../ui/tests/page/support/harness';
import { homeHost } from '../../ui/tests/page/support/home-host';
import { sampleHistory } from '../../ui/tests/page/support/home-scenes';

const harness = usePageHarness();
const ROUNDS = 3;
const NOW = Math.floor(Date.now() / 1000);

/** The main window on Home, over a history of `size` copies ten minutes apart. */
async function homeOver(size: number): Promise<Page> {
  const base = sampleHistory(NOW)[0]!;
  const history = Array.from({ length: size }, (_, i) => ({
    ...base,
    id: (NOW - i * 600) * 1000,
    timestamp: NOW - i * 600,
    destination: `/media/ana/BACKUP/Photos ${i}`,
  }));
  const { host } = await harness.newHost(homeHost({ history }).answers);
  const page = await host.open('main');
  await page.getByRole('heading', { name: 'Drives' }).waitFor();
  return page;
}

/** From Ctrl+H until every card is drawn, then from one search change until every card is drawn
 * again; back to Home at the end. */
function round(page: Page, size: number): Promise<[number, number]> {
  return page.evaluate(async (size) => {
    const cards = () => document.querySelectorAll('button[aria-label^="Copy again"]').length;
    const drawn = async (count: number) => {
      while (cards() !== count) await new Promise((resolve) => setTimeout(resolve, 5));
      void document.body.offsetHeight;
    };
    const key = (init: KeyboardEventInit) =>
      (document.activeElement ?? document.body).dispatchEvent(
        new KeyboardEvent('keydown', { bubbles: true, ...init }),
      );
    let started = performance.now();
    key({ key: 'h', ctrlKey: true });
    await drawn(size);
    const open = performance.now() - started;

    const search = document.querySelector<HTMLInputElement>('input[type=search]')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setValue.call(search, 'backup');
    started = performance.now();
    search.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    await drawn(size);
    const typed = performance.now() - started;

    const home = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Home');
    home?.click();
    while (cards() !== 0) await new Promise((resolve) => setTimeout(resolve, 5));
    return [open, typed] as [number, number];
  }, size);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1]!;

it('measures the History tab against the size of the history', async () => {
  const sizes = [1_000, 10_000];
  const pages = [await homeOver(sizes[0]!), await homeOver(sizes[1]!)];
  const times: [number, number][][] = [[], []];
  // Rounds alternate between the two histories, so a busy machine weighs on both alike.
  for (let r = 0; r < ROUNDS; r += 1) {
    for (const [i, page] of pages.entries()) times[i]!.push(await round(page, sizes[i]!));
  }
  for (const [i, size] of sizes.entries()) {
    const open = median(times[i]!.map((t) => t[0]));
    const typed = median(times[i]!.map((t) => t[1]));
    console.log(
      `History of ${size.toLocaleString('en-US')} copies: shown in ${open.toFixed(0)} ms, ` +
        `again after a search change in ${typed.toFixed(0)} ms`,
    );
  }
}, 600_000);
