// One bundle server and one Chromium per test file; a fresh browser context (fresh storage) and
// mock host per test.
import type { Browser, BrowserContext, BrowserContextOptions } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { serveBundle } from './bundle-server';
import type { BundleServer } from './bundle-server';
import { launchChromium } from './chromium';
import { MockHost } from './mock-host';
import type { Answer } from './mock-host';

export function usePageHarness() {
  let server: BundleServer | undefined;
  let browser: Browser | undefined;
  const testContexts: BrowserContext[] = [];
  const fileContexts: BrowserContext[] = [];

  beforeAll(async () => {
    server = await serveBundle();
    browser = await launchChromium();
  });

  afterEach(async () => {
    await Promise.all(testContexts.splice(0).map((context) => context.close()));
  });

  afterAll(async () => {
    await Promise.all(fileContexts.splice(0).map((context) => context.close()));
    await browser?.close();
    await server?.close();
  });

  return {
    get server(): BundleServer {
      if (!server) throw new Error('The bundle server has not started');
      return server;
    },
    /** A fresh context with a mock host answering from the given table. It lasts for the test,
     * or with lifetime "file" (for tests that leave no state behind) for the whole file. */
    async newHost(
      answers: Record<string, Answer> = {},
      options: BrowserContextOptions = {},
      lifetime: 'test' | 'file' = 'test',
    ) {
      if (!browser || !server) throw new Error('The browser has not started');
      const context = await browser.newContext(options);
      (lifetime === 'file' ? fileContexts : testContexts).push(context);
      const host = new MockHost(context, server.origin, answers);
      await host.start();
      return { host, context };
    },
  };
}
