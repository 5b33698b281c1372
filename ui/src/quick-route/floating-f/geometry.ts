// The floating F's shapes and the layout the native side cuts the window to. Unit coordinates are
// fractions of the F's square from its top-left corner, y downwards; layouts are logical pixels of
// the window's client area.

export interface Point {
  x: number;
  y: number;
}

export interface FRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type FSectionId = 'destinations' | 'privacy' | 'receipts' | 'transfer';

export const F_SECTION_IDS: readonly FSectionId[] = [
  'destinations',
  'privacy',
  'receipts',
  'transfer',
];

const points = (...pairs: [number, number][]): readonly Point[] =>
  Object.freeze(pairs.map(([x, y]) => Object.freeze({ x, y })));

export const F_OUTLINE = points(
  [0, 0],
  [0.32, 0],
  [0.5, 0.32],
  [0.68, 0],
  [1, 0],
  [0.68, 0.5],
  [1, 1],
  [0.68, 1],
  [0.5, 0.68],
  [0.32, 1],
  [0, 1],
  [0.32, 0.5],
);

/** One pentagon per section; they meet at the centre and together cover the outline. */
export const F_ARMS: Readonly<Record<FSectionId, readonly Point[]>> = Object.freeze({
  destinations: points([0, 0], [0.32, 0], [0.5, 0.32], [0.5, 0.5], [0.32, 0.5]),
  privacy: points([0.68, 0], [1, 0], [0.68, 0.5], [0.5, 0.5], [0.5, 0.32]),
  receipts: points([0.32, 0.5], [0.5, 0.5], [0.5, 0.68], [0.32, 1], [0, 1]),
  transfer: points([0.5, 0.5], [0.68, 0.5], [1, 1], [0.68, 1], [0.5, 0.68]),
});

export const COMPANION_BOX: FRect = Object.freeze({ x: 0.41, y: 0, width: 0.18, height: 0.22 });
export const CHOOSER_BOX: FRect = Object.freeze({ x: 0.52, y: 0.02, width: 0.47, height: 0.34 });
export const CENTRE_PLATE: FRect = Object.freeze({ x: 0.38, y: 0.38, width: 0.24, height: 0.24 });
export const LABEL_LINE: Readonly<Record<FSectionId, number>> = Object.freeze({
  destinations: 0.2,
  privacy: 0.2,
  receipts: 0.8,
  transfer: 0.8,
});

/** The companion drawing's own box, and its outline inside that box. */
export const COMPANION_DRAWING = Object.freeze({ width: 100, height: 122 });
export const COMPANION_OUTLINE = points(
  [43, 0],
  [57, 0],
  [57, 5],
  [76, 5],
  [87, 13],
  [91, 30],
  [97, 33],
  [97, 63],
  [91, 66],
  [88, 73],
  [79, 81],
  [61, 81],
  [61, 86],
  [70, 86],
  [77, 93],
  [77, 114],
  [70, 118],
  [30, 118],
  [23, 114],
  [23, 93],
  [30, 86],
  [39, 86],
  [39, 81],
  [21, 81],
  [12, 73],
  [9, 66],
  [3, 63],
  [3, 33],
  [9, 30],
  [13, 13],
  [24, 5],
  [43, 5],
);

export const F_SIZE = 360;
export const F_GAP = 16;
export const F_PANEL_WIDTH = 384;
export const F_WINDOW_WIDTH = F_SIZE + F_GAP + F_PANEL_WIDTH;
export const F_WINDOW_HEIGHT = 600;

/** The layout as the native side reads it; `arms` is for the page's own use. */
export interface FLayout {
  x: Point[];
  arms: Record<FSectionId, Point[]>;
  bot: FRect;
  botShape: Point[];
  popover: FRect | null;
  themePill: FRect | null;
  seq: number;
  epoch: string;
}

export type FGeometry = Omit<FLayout, 'seq' | 'epoch'>;

export interface FLayoutOptions {
  offset?: Point;
  popover?: FRect | null;
  themePill?: FRect | null;
}

export function buildFLayout(size: number, options: FLayoutOptions = {}): FGeometry {
  if (typeof size !== 'number' || !Number.isFinite(size) || size <= 0) {
    throw new RangeError('F size must be a positive finite number');
  }
  const offset = options.offset ?? { x: 0, y: 0 };
  const place = (p: Point): Point => ({ x: p.x * size + offset.x, y: p.y * size + offset.y });
  const bot: FRect = {
    x: COMPANION_BOX.x * size + offset.x,
    y: COMPANION_BOX.y * size + offset.y,
    width: COMPANION_BOX.width * size,
    height: COMPANION_BOX.height * size,
  };
  const arms = {} as Record<FSectionId, Point[]>;
  for (const id of F_SECTION_IDS) arms[id] = F_ARMS[id].map(place);
  return {
    x: F_OUTLINE.map(place),
    arms,
    bot,
    botShape: fitCompanionOutline(bot),
    popover: options.popover ?? null,
    themePill: options.themePill ?? null,
  };
}

/** The companion outline scaled to fit the box, proportions kept, centred. */
export function fitCompanionOutline(box: FRect): Point[] {
  const scale = Math.min(
    box.width / COMPANION_DRAWING.width,
    box.height / COMPANION_DRAWING.height,
  );
  const originX = box.x + (box.width - COMPANION_DRAWING.width * scale) / 2;
  const originY = box.y + (box.height - COMPANION_DRAWING.height * scale) / 2;
  return COMPANION_OUTLINE.map((p) => ({ x: originX + p.x * scale, y: originY + p.y * scale }));
}

/** Where the horizontal line at y crosses the polygon: the leftmost and rightmost crossing. */
export function armSpanAt(polygon: readonly Point[], y: number): { left: number; right: number } {
  const crossings: number[] = [];
  polygon.forEach((a, i) => {
    const b = polygon[(i + 1) % polygon.length] ?? a;
    const straddles = (a.y <= y && b.y > y) || (b.y <= y && a.y > y);
    if (straddles) crossings.push(a.x + ((y - a.y) / (b.y - a.y)) * (b.x - a.x));
  });
  if (crossings.length === 0) return { left: Number.NaN, right: Number.NaN };
  return { left: Math.min(...crossings), right: Math.max(...crossings) };
}

export function usableFHeight(height: number | null | undefined): number {
  if (typeof height === 'number' && Number.isFinite(height) && height > 0) {
    return Math.min(F_WINDOW_HEIGHT, Math.floor(height));
  }
  return F_WINDOW_HEIGHT;
}

/** A unit value as a CSS percentage: times 100, at most 3 decimals, no trailing zeros. */
export function percent(unit: number): string {
  return `${Number((unit * 100).toFixed(3))}%`;
}

/** A polygon in unit coordinates as a CSS clip path. */
export function clipPolygon(polygon: readonly Point[]): string {
  return `polygon(${polygon.map((p) => `${percent(p.x)} ${percent(p.y)}`).join(', ')})`;
}

export type FPanelSide = 'left' | 'right';

export interface FPanelSize {
  width: number;
  height: number;
}

/** What a layout of the F view depends on. */
export interface FLayoutInputs {
  panelShown: boolean;
  chooserOpen: boolean;
  panelSize: FPanelSize | null;
  usableHeight: number;
  side: FPanelSide;
}

/** The F's top-left corner in the window: right of the panel when the panel opens on the left. */
export function fOffset(side: FPanelSide): Point {
  return { x: side === 'left' ? F_PANEL_WIDTH + F_GAP : 0, y: 0 };
}

export function fViewGeometry(inputs: FLayoutInputs): FGeometry {
  const offset = fOffset(inputs.side);
  let popover: FRect | null = null;
  if (inputs.panelShown) {
    const width = inputs.panelSize?.width ?? F_PANEL_WIDTH;
    popover = {
      x: inputs.side === 'left' ? F_PANEL_WIDTH - width : F_SIZE + F_GAP,
      y: 0,
      width,
      height: Math.min(inputs.panelSize?.height ?? inputs.usableHeight, inputs.usableHeight),
    };
  }
  const themePill = inputs.chooserOpen
    ? {
        x: offset.x + CHOOSER_BOX.x * F_SIZE,
        y: CHOOSER_BOX.y * F_SIZE,
        width: CHOOSER_BOX.width * F_SIZE,
        height: CHOOSER_BOX.height * F_SIZE,
      }
    : null;
  return buildFLayout(F_SIZE, { offset, popover, themePill });
}

/** The panel's measured content box, bounded by the panel's width and the usable height. */
export function measuredPanelSize(
  width: number,
  height: number,
  usableHeight: number,
): FPanelSize | null {
  if (!(width > 0 && height > 0)) return null;
  return {
    width: Math.ceil(Math.min(F_PANEL_WIDTH, width)),
    height: Math.ceil(Math.min(usableHeight, height)),
  };
}

/** A text that tells one F view instance from another: the time and a random part, base 36. */
export function makeEpoch(now: number = Date.now(), random: number = Math.random()): string {
  const digits = random.toString(36).split('.')[1] ?? '0';
  return `${now.toString(36)}-${digits.slice(0, 8)}`;
}
