// The mock host is what later page tests stand on: an event one window emits reaches both, and an
// event injected for one window reaches only that one.
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { usePageHarness } from './support/harness';

const harness = usePageHarness();

function collect(page: Page, event: string) {
  return page.evaluate((name) => {
    const seen: unknown[] = [];
    (window as any).__seen = seen;
    window.__FENK_HOST__!.listen(name, (payload) => seen.push(payload));
  }, event);
}

const seen = (page: Page) => page.evaluate(() => (window as any).__seen as unknown[]);

it('relays emitted events to both windows and injects events into one', async () => {
  const { host } = await harness.newHost({ get_settings: {}, clear_f_region: null });
  const main = await host.open('main');
  const quickRoute = await host.open('quick-route');
  for (const page of [main, quickRoute]) await collect(page, 'quick-route-selected');

  await quickRoute.evaluate(() =>
    window.__FENK_HOST__!.emit('quick-route-selected', { destination: '/home/ana/Photos' }),
  );
  await host.inject('main', 'quick-route-selected', { destination: '/mnt/backup' });

  expect(await seen(main)).toEqual([
    { destination: '/home/ana/Photos' },
    { destination: '/mnt/backup' },
  ]);
  expect(await seen(quickRoute)).toEqual([{ destination: '/home/ana/Photos' }]);
  expect(host.callsOf('quick-route', 'emit')).toEqual([
    {
      window: 'quick-route',
      kind: 'emit',
      name: 'quick-route-selected',
      args: { destination: '/home/ana/Photos' },
    },
  ]);
});
