// Collects what a page reports about itself: script errors, console errors and refusals of the
// content security policy, so a test can show that a page ran clean.
import type { Page } from 'playwright-core';

export interface PolicyViolation {
  directive: string;
  blockedURI: string;
  sample: string;
}

export interface PageReport {
  errors: string[];
  consoleErrors: string[];
  warnings: string[];
}

/** Start before the page loads. */
export async function watchPage(page: Page): Promise<PageReport> {
  const report: PageReport = { errors: [], consoleErrors: [], warnings: [] };
  page.on('pageerror', (error) => report.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') report.consoleErrors.push(message.text());
    if (message.type() === 'warning') report.warnings.push(message.text());
  });
  await page.addInitScript(() => {
    const seen: PolicyViolation[] = [];
    (window as any).__policyViolations = seen;
    document.addEventListener('securitypolicyviolation', (event) => {
      seen.push({
        directive: event.effectiveDirective,
        blockedURI: event.blockedURI,
        sample: event.sample,
      });
    });
  });
  return report;
}

export function policyViolations(page: Page): Promise<PolicyViolation[]> {
  return page.evaluate(() => (window as any).__policyViolations ?? []);
}
