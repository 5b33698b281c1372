// Sends the F's layouts to the native side: one apply_f_region in flight, and only the newest
// layout that arrived meanwhile goes next. Skipped layouts are never sent.

import type { FLayout } from './geometry';

export type FPlacementResult =
  | { state: 'placed'; availableHeight: number }
  | { state: 'applied' }
  | { state: 'rectangularFallback'; message: string }
  | { state: 'mainWindowFallback'; message: string };

/** The text that ends the F when a placement or region answer is a fallback; none otherwise. */
export function fallbackMessage(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const { state, message } = answer as { state?: unknown; message?: unknown };
  if (state !== 'rectangularFallback' && state !== 'mainWindowFallback') return null;
  return typeof message === 'string' ? message : String(state);
}

/** A refusal's text as the failure text of the F. */
export function refusalText(refusal: unknown): string {
  if (typeof refusal === 'string') return refusal;
  if (refusal instanceof Error) return refusal.message;
  if (typeof refusal === 'object' && refusal !== null && 'message' in refusal) {
    return String((refusal as { message: unknown }).message);
  }
  return String(refusal);
}

export interface RegionSender {
  send(layout: FLayout): void;
}

/**
 * apply sends one layout; failed() says whether the F has already ended; fail ends it with a text.
 */
export function createRegionSender(
  apply: (layout: FLayout) => Promise<unknown>,
  failed: () => boolean,
  fail: (text: string) => void,
): RegionSender {
  let busy = false;
  let next: FLayout | null = null;

  const pump = async () => {
    for (;;) {
      const layout = next;
      next = null;
      if (!layout || failed()) {
        busy = false;
        return;
      }
      busy = true;
      try {
        const text = fallbackMessage(await apply(layout));
        if (text !== null) fail(text);
      } catch (refusal) {
        fail(refusalText(refusal));
      }
    }
  };

  return {
    send(layout) {
      if (failed()) return;
      next = layout;
      if (!busy) {
        busy = true;
        void pump();
      }
    },
  };
}
