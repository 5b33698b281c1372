// Runs axe-core in a page and answers the violations that matter: serious and critical ones.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import type { Locator, Page } from 'playwright-core';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export interface AxeFinding {
  id: string;
  impact: string;
  help: string;
  targets: string[];
}

/** The serious and critical violations within the element (the whole page without one). */
export async function seriousViolations(page: Page, within?: Locator): Promise<AxeFinding[]> {
  // Evaluated through the debugging protocol, so the page's script policy does not apply to it.
  await page.evaluate(AXE_SOURCE);
  const handle = within ? await within.elementHandle() : null;
  return page.evaluate(async (element) => {
    const axe = (window as any).axe;
    const result = await axe.run(element ?? document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v: any) => v.impact === 'serious' || v.impact === 'critical')
      .map((v: any) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        targets: v.nodes.map((n: any) => String(n.target)),
      }));
  }, handle);
}
