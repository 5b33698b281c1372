import { describe, expect, it } from 'vitest';
import {
  F_ARMS,
  F_OUTLINE,
  F_SECTION_IDS,
  armSpanAt,
  buildFLayout,
  clipPolygon,
  fitCompanionOutline,
  fViewGeometry,
  makeEpoch,
  measuredPanelSize,
  percent,
  usableFHeight,
  type FLayoutInputs,
  type Point,
} from './geometry';

const close = (actual: number, expected: number) => expect(actual).toBeCloseTo(expected, 6);
const closePoints = (actual: Point[], expected: Point[]) => {
  expect(actual).toHaveLength(expected.length);
  actual.forEach((p, i) => {
    close(p.x, expected[i]!.x);
    close(p.y, expected[i]!.y);
  });
};

/** Twice the signed area of a polygon (shoelace). */
const area = (polygon: readonly Point[]) =>
  polygon.reduce((sum, p, i) => {
    const q = polygon[(i + 1) % polygon.length]!;
    return sum + p.x * q.y - q.x * p.y;
  }, 0) / 2;

describe('the F shapes', () => {
  it('the four arms cover the outline exactly, without overlap', () => {
    const arms = F_SECTION_IDS.map((id) => Math.abs(area(F_ARMS[id])));
    close(
      arms.reduce((a, b) => a + b, 0),
      Math.abs(area(F_OUTLINE)),
    );
    // Equal arms, each a quarter of the outline.
    for (const armArea of arms) close(armArea, Math.abs(area(F_OUTLINE)) / 4);
  });

  it.each([
    ['destinations', 0.2, 0.128, 0.4325],
    ['privacy', 0.2, 0.5675, 0.872],
    ['receipts', 0.8, 0.128, 0.4325],
    ['transfer', 0.8, 0.5675, 0.872],
  ] as const)('%s crosses its label line at y = %s from %s to %s', (id, y, left, right) => {
    const span = armSpanAt(F_ARMS[id], y);
    close(span.left, left);
    close(span.right, right);
  });

  it('a line through a vertex counts the edge that leaves it downwards once', () => {
    const square = [
      { x: 0, y: 0 },
      { x: 1, y: 0 },
      { x: 1, y: 1 },
      { x: 0, y: 1 },
    ];
    expect(armSpanAt(square, 0)).toEqual({ left: 0, right: 1 });
    expect(armSpanAt(square, 0.5)).toEqual({ left: 0, right: 1 });
    expect(armSpanAt(square, 2)).toEqual({ left: NaN, right: NaN });
  });
});

describe('buildFLayout', () => {
  it('at 360 with no offset: the outline spans the square and the companion sits in the notch', () => {
    const layout = buildFLayout(360);
    expect(layout.x).toHaveLength(12);
    close(Math.max(...layout.x.map((p) => p.x)), 360);
    close(Math.max(...layout.x.map((p) => p.y)), 360);
    close(layout.bot.x, 147.6);
    close(layout.bot.y, 0);
    close(layout.bot.width, 64.8);
    close(layout.bot.height, 79.2);
    expect(layout.botShape).toHaveLength(32);
    expect(layout.popover).toBeNull();
    expect(layout.themePill).toBeNull();
  });

  it.each([
    ['scale 1, no offset', 100, { x: 0, y: 0 }],
    ['scale 1.5 at 400', 540, { x: 400, y: 0 }],
    ['a small F moved down', 48, { x: 3, y: 17 }],
  ])('%s: every shape is the unit shape scaled and shifted', (_name, size, offset) => {
    const layout = buildFLayout(size, { offset });
    const place = (p: Point) => ({ x: p.x * size + offset.x, y: p.y * size + offset.y });
    closePoints(layout.x, F_OUTLINE.map(place));
    for (const id of F_SECTION_IDS) closePoints(layout.arms[id], F_ARMS[id].map(place));
    closePoints(layout.botShape, fitCompanionOutline(layout.bot));
    close(layout.bot.x, 0.41 * size + offset.x);
    close(layout.bot.y, offset.y);
  });

  it('passes the panel and chooser boxes through unchanged', () => {
    const popover = { x: 1, y: 2, width: 3, height: 4 };
    const themePill = { x: 5, y: 6, width: 7, height: 8 };
    const layout = buildFLayout(360, { popover, themePill });
    expect(layout.popover).toEqual(popover);
    expect(layout.themePill).toEqual(themePill);
  });

  it.each([0, -1, NaN, Infinity, '360' as unknown as number])('refuses the size %s', (size) => {
    expect(() => buildFLayout(size)).toThrow(
      new RangeError('F size must be a positive finite number'),
    );
  });
});

describe('fitCompanionOutline', () => {
  it.each([
    // box, scale, the drawing's top-left corner
    ['the F at 360', { x: 147.6, y: 0, width: 64.8, height: 79.2 }, 0.648, { x: 147.6, y: 0.072 }],
    ['a wide box: centred across', { x: 0, y: 0, width: 300, height: 122 }, 1, { x: 100, y: 0 }],
    ['a tall box: centred down', { x: 10, y: 10, width: 50, height: 200 }, 0.5, { x: 10, y: 79.5 }],
  ])('%s', (_name, box, scale, origin) => {
    const points = fitCompanionOutline(box);
    close(points[0]!.x, origin.x + 43 * scale);
    close(points[0]!.y, origin.y);
    const xs = points.map((p) => p.x);
    const ys = points.map((p) => p.y);
    close(Math.max(...xs) - Math.min(...xs), 94 * scale);
    close(Math.max(...ys) - Math.min(...ys), 118 * scale);
  });
});

describe('usableFHeight', () => {
  it.each([
    [500, 500],
    [1080, 600],
    [599.9, 599],
    [600, 600],
    [0, 600],
    [-5, 600],
    [NaN, 600],
    [null, 600],
    [undefined, 600],
  ])('%s gives %s', (height, usable) => {
    expect(usableFHeight(height)).toBe(usable);
  });
});

describe('fViewGeometry', () => {
  const base: FLayoutInputs = {
    panelShown: false,
    chooserOpen: false,
    panelSize: null,
    usableHeight: 600,
    side: 'right',
  };

  it.each([
    ['hidden panel', {}, null],
    ['shown, not measured, right', { panelShown: true, usableHeight: 540 }, [376, 0, 384, 540]],
    ['shown, not measured, left', { panelShown: true, side: 'left' }, [0, 0, 384, 600]],
    [
      'measured, left: hugs the gap',
      { panelShown: true, side: 'left', panelSize: { width: 300, height: 200 } },
      [84, 0, 300, 200],
    ],
    [
      'measured taller than the usable height',
      { panelShown: true, usableHeight: 500, panelSize: { width: 360, height: 560 } },
      [376, 0, 360, 500],
    ],
  ] as const)('popover: %s', (_name, change, box) => {
    const { popover } = fViewGeometry({ ...base, ...change });
    expect(popover && [popover.x, popover.y, popover.width, popover.height]).toEqual(box);
  });

  it('the panel on the left moves every shape of the F 400 pixels right', () => {
    const right = fViewGeometry(base);
    const left = fViewGeometry({ ...base, side: 'left' });
    const moved = (p: Point) => ({ x: p.x + 400, y: p.y });
    closePoints(left.x, right.x.map(moved));
    closePoints(left.botShape, right.botShape.map(moved));
    for (const id of F_SECTION_IDS) closePoints(left.arms[id], right.arms[id].map(moved));
    close(left.bot.x, right.bot.x + 400);
  });

  it.each([
    ['right', 187.2],
    ['left', 587.2],
  ] as const)('the open chooser adds its box, panel %s', (side, x) => {
    const { themePill } = fViewGeometry({ ...base, side, chooserOpen: true });
    close(themePill!.x, x);
    close(themePill!.y, 7.2);
    close(themePill!.width, 169.2);
    close(themePill!.height, 122.4);
    expect(fViewGeometry({ ...base, side }).themePill).toBeNull();
  });
});

describe('measuredPanelSize', () => {
  it.each([
    [300.2, 200.1, 600, { width: 301, height: 201 }],
    [500, 900, 540, { width: 384, height: 540 }],
    [0, 100, 600, null],
    [100, 0, 600, null],
  ])('%s x %s within %s', (width, height, usable, size) => {
    expect(measuredPanelSize(width, height, usable)).toEqual(size);
  });
});

describe('percent form', () => {
  it.each([
    [0.32, '32%'],
    [0.5675, '56.75%'],
    [0.0012345, '0.123%'],
    [1, '100%'],
    [0, '0%'],
  ])('%s is %s', (unit, text) => {
    expect(percent(unit)).toBe(text);
  });

  it('writes a clip polygon', () => {
    expect(clipPolygon(F_ARMS.destinations)).toBe(
      'polygon(0% 0%, 32% 0%, 50% 32%, 50% 50%, 32% 50%)',
    );
  });
});

it('an epoch is the time and up to 8 random digits in base 36', () => {
  expect(makeEpoch(36 ** 3, 0.5)).toBe('1000-i');
  expect(makeEpoch(1, 0.123456789)).toMatch(/^1-[0-9a-z]{8}$/);
  expect(makeEpoch(1, 0)).toBe('1-0');
});
