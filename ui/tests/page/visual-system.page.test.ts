import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { usePageHarness } from './support/harness';

const harness = usePageHarness();

async function openMain(options: Parameters<typeof harness.newHost>[1] = {}) {
  const { host } = await harness.newHost({}, options);
  const page = await host.open('main');
  await page.locator('main [data-fenk-drag-region]').waitFor();
  return page;
}

/** The tokens the dark appearance declares, read from the page's own style sheet. */
function darkTokenNames(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const names = new Set<string>();
    const visit = (rules: CSSRuleList) => {
      for (const rule of Array.from(rules)) {
        if (rule instanceof CSSStyleRule && rule.selectorText === `:root[data-theme="dark"]`) {
          for (const name of Array.from(rule.style)) names.add(name);
        }
        if ('cssRules' in rule) visit((rule as CSSGroupingRule).cssRules);
      }
    };
    for (const sheet of Array.from(document.styleSheets)) visit(sheet.cssRules);
    return [...names];
  });
}

/** The tokens' values on the root with data-theme set as given ("none" removes it). */
function tokenValues(page: Page, names: string[], theme: 'light' | 'dark' | 'none') {
  return page.evaluate(
    ([tokens, mark]) => {
      const root = document.documentElement;
      if (mark === 'none') root.removeAttribute('data-theme');
      else root.setAttribute('data-theme', mark);
      const style = getComputedStyle(root);
      return Object.fromEntries(tokens.map((t) => [t, style.getPropertyValue(t).trim()]));
    },
    [names, theme] as const,
  );
}

describe('design tokens', () => {
  it('switch at once, both families, with the root’s appearance', async () => {
    const page = await openMain();
    const names = await darkTokenNames(page);
    expect(names.filter((n) => n.startsWith('--f-')).length).toBeGreaterThan(20);
    expect(names.filter((n) => !n.startsWith('--f-')).length).toBeGreaterThan(20);
    const light = await tokenValues(page, names, 'light');
    const dark = await tokenValues(page, names, 'dark');
    for (const name of names) expect(dark[name], name).not.toBe(light[name]);
  });

  it('without an appearance mark follow the system in the base family only', async () => {
    const page = await openMain({ colorScheme: 'dark' });
    const names = await darkTokenNames(page);
    const light = await tokenValues(page, names, 'light');
    const dark = await tokenValues(page, names, 'dark');
    const unmarked = await tokenValues(page, names, 'none');
    for (const name of names) {
      expect(unmarked[name], name).toBe(name.startsWith('--f-') ? dark[name] : light[name]);
    }
  });

  it('darken the palette’s 400 shades in the light appearance only', async () => {
    const page = await openMain();
    const red = (theme: string) =>
      page.evaluate((mark) => {
        document.documentElement.setAttribute('data-theme', mark);
        const probe = document.body.appendChild(document.createElement('span'));
        probe.style.color = 'var(--color-red-400, rgb(1, 2, 3))';
        const color = getComputedStyle(probe).color;
        probe.remove();
        return color;
      }, theme);
    expect(await red('light')).toBe('rgb(185, 28, 28)');
    expect(await red('dark')).not.toBe('rgb(185, 28, 28)');
  });
});

describe('base rules', () => {
  it.each(['main', 'quick-route'])('the %s page paints no background of its own', async (label) => {
    const { host } = await harness.newHost({ get_settings: {}, clear_f_region: null });
    const page = await host.open(label);
    await page.locator('[data-fenk-drag-region]').waitFor();
    const backgrounds = await page.evaluate(() =>
      [document.documentElement, document.body, document.getElementById('root')!].map(
        (element) => getComputedStyle(element).backgroundColor,
      ),
    );
    expect(backgrounds).toEqual(['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
  });

  it('cuts every transition and animation short when the user prefers reduced motion', async () => {
    const page = await openMain({ reducedMotion: 'reduce' });
    const durations = await page.evaluate(() => {
      const probe = document.body.appendChild(document.createElement('div'));
      probe.className = 'animate-spin transition-colors duration-500';
      const style = getComputedStyle(probe);
      return [style.transitionDuration, style.animationDuration, style.animationIterationCount];
    });
    expect(durations).toEqual(['1e-06s', '1e-06s', '1']);
  });
});

describe('fonts', () => {
  it('follow the system the host names: the desktop font on Linux, the Windows faces elsewhere', async () => {
    const page = await openMain();
    const families = () =>
      page.evaluate(() => {
        const panel = document.createElement('div');
        panel.setAttribute('data-fenk-theme', 'titanium');
        document.body.append(panel);
        const found = {
          body: getComputedStyle(document.body).fontFamily,
          panel: getComputedStyle(panel).fontFamily,
          data: getComputedStyle(document.documentElement).getPropertyValue('--f-font-data').trim(),
        };
        panel.remove();
        return found;
      });

    expect(await families()).toEqual({
      body: 'system-ui, sans-serif',
      panel: 'system-ui, sans-serif',
      data: 'ui-monospace, monospace',
    });
    await page.evaluate(() => document.documentElement.removeAttribute('data-platform'));
    const elsewhere = await families();
    expect(elsewhere.body).toMatch(/^"Segoe UI Variable Text", /);
    expect(elsewhere.panel).toMatch(/^"Segoe UI Variable Text", /);
    expect(elsewhere.data).toMatch(/^"Cascadia Mono", /);
  });
});
