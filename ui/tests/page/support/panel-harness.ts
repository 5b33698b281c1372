// Page tests of the F's section panels: a small bundle of its own (tests/page/panels) built once
// per test file, served from a temporary folder, one Chromium, and a mock host per test.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { launchChromium } from './chromium';
import { MockHost, type Answer } from './mock-host';

const uiFolder = fileURLToPath(new URL('../../../', import.meta.url));
const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
};

export function usePanelHarness() {
  let outDir = '';
  let server: Server | undefined;
  let origin = '';
  let browser: Browser | undefined;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), 'fenk-panels-'));
    await build({
      configFile: false,
      logLevel: 'error',
      root: join(uiFolder, 'tests/page/panels'),
      plugins: [react(), tailwindcss()],
      build: { outDir, emptyOutDir: true, assetsInlineLimit: 0 },
    });
    server = createServer((request, response) => {
      const path = new URL(request.url ?? '/', 'http://host').pathname;
      const file = join(outDir, path === '/' ? 'index.html' : path);
      try {
        const body = readFileSync(file);
        response.writeHead(200, {
          'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        });
        response.end(body);
      } catch {
        response.writeHead(404).end();
      }
    });
    await new Promise<void>((resolve) => server!.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    browser = await launchChromium();
  });

  afterEach(async () => {
    await Promise.all(contexts.splice(0).map((context) => context.close()));
  });

  afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  return {
    /** Opens one panel on the stage with the fixture, in the quick-route window's role. */
    async open(
      fixture: Record<string, unknown>,
      answers: Record<string, Answer> = {},
      colorScheme: 'light' | 'dark' = 'dark',
    ): Promise<{ host: MockHost; page: Page }> {
      if (!browser) throw new Error('The browser has not started');
      const context = await browser.newContext({ colorScheme });
      contexts.push(context);
      const host = new MockHost(context, origin, answers);
      await host.start();
      const page = await host.open('quick-route', {
        beforeLoad: async (p) => {
          await p.addInitScript((f) => ((window as any).__panelFixture = f), fixture);
        },
      });
      return { host, page };
    },
  };
}

/** The calls the panel made of the F view, in order. */
export const panelCalls = (page: Page) =>
  page.evaluate(() => (window as any).__panelCalls as { name: string; args: unknown[] }[]);

/** Whether the element has the focus and shows a ring of at least 2 px. */
export const focusedWithRing = (element: Element) => {
  const style = getComputedStyle(element);
  return (
    element === document.activeElement &&
    style.outlineStyle !== 'none' &&
    parseFloat(style.outlineWidth) >= 2
  );
};
