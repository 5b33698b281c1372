// @vitest-environment node
// The layouts the F view sends, kept in tests/quickroute/data/f-page-layouts.json, where the native
// tests read them with the same decoder and region builder as apply_f_region. When the geometry
// changes on purpose, rewrite the file with FENK_WRITE_F_LAYOUTS=1 and rerun both sides.
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { fViewGeometry, type FLayoutInputs } from './geometry';

const file = fileURLToPath(
  new URL('../../../../tests/quickroute/data/f-page-layouts.json', import.meta.url),
);

const cases: [string, FLayoutInputs][] = [
  [
    'first layout: panel shown on the right, not measured',
    { panelShown: true, chooserOpen: false, panelSize: null, usableHeight: 600, side: 'right' },
  ],
  [
    'panel on the left, measured, chooser open',
    {
      panelShown: true,
      chooserOpen: true,
      panelSize: { width: 300, height: 212 },
      usableHeight: 500,
      side: 'left',
    },
  ],
  [
    'F alone',
    { panelShown: false, chooserOpen: false, panelSize: null, usableHeight: 600, side: 'right' },
  ],
  [
    'chooser open, panel hidden, left',
    { panelShown: false, chooserOpen: true, panelSize: null, usableHeight: 600, side: 'left' },
  ],
];

it('the layouts the native side is tested with are the ones the page builds', () => {
  const layouts = cases.map(([name, inputs], index) => ({
    name,
    layout: { ...fViewGeometry(inputs), seq: index + 1, epoch: 'mz1k2x-4fzyo82m' },
  }));
  const text = `${JSON.stringify(layouts, null, 1)}\n`;
  if (process.env.FENK_WRITE_F_LAYOUTS) writeFileSync(file, text);
  expect(JSON.parse(readFileSync(file, 'utf8'))).toEqual(JSON.parse(text));
});
