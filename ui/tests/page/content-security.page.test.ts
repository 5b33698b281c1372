import { describe, expect, it } from 'vitest';
import { policyViolations, watchPage } from './support/page-watch';
import { usePageHarness } from './support/harness';

const harness = usePageHarness();

describe('content security policy of the built page', () => {
  it.each(['main', 'quick-route'])(
    'lets the %s page run its bundle with nothing refused, and refuses inline script',
    async (label) => {
      const { host } = await harness.newHost({ get_settings: {}, clear_f_region: null });
      let report: Awaited<ReturnType<typeof watchPage>> | undefined;
      let policyHeader: string | undefined;
      const page = await host.open(label, {
        beforeLoad: async (p) => {
          report = await watchPage(p);
          p.on('response', (response) => {
            if (response.request().resourceType() === 'document') {
              policyHeader = response.headers()['content-security-policy'];
            }
          });
        },
      });
      expect(policyHeader).toBe(harness.server.manifest.contentSecurityPolicy.header);
      // The bundle ran under the policy: the window's root rendered.
      await page.locator('[data-fenk-drag-region]').waitFor();
      await page.waitForLoadState('networkidle');
      expect(await policyViolations(page)).toEqual([]);
      expect(report).toEqual({ errors: [], consoleErrors: [], warnings: [] });

      const inlineRan = await page.evaluate(async () => {
        const script = document.createElement('script');
        script.textContent = 'window.__inlineRan = true;';
        document.body.append(script);
        await new Promise((resolve) => setTimeout(resolve, 50));
        return (window as any).__inlineRan === true;
      });
      expect(inlineRan).toBe(false);
      expect((await policyViolations(page)).map((v) => v.directive)).toEqual(['script-src-elem']);
    },
  );

  it('refuses connections to other origins and data: scripts', async () => {
    const { host } = await harness.newHost();
    const page = await host.open('main', { beforeLoad: (p) => watchPage(p).then(() => {}) });
    const outcome = await page.evaluate(async () => {
      const fetched = await fetch('https://www.example.com/').then(
        () => 'fetched',
        () => 'refused',
      );
      const script = document.createElement('script');
      script.src = 'data:text/javascript,window.__dataRan=true';
      document.body.append(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return { fetched, dataRan: (window as any).__dataRan === true };
    });
    expect(outcome).toEqual({ fetched: 'refused', dataRan: false });
    const directives = (await policyViolations(page)).map((v) => v.directive).sort();
    expect(directives).toEqual(['connect-src', 'script-src-elem']);
  });
});
