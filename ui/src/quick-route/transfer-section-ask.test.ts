import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';

type Asks = typeof import('./transfer-section-ask');
type Step = 'ask' | 'other ask' | 'route shown' | 'F comes' | 'F leaves';

// Each case: what happens in the quick-route page, then whether the next F to come is asked for
// its Transfer section.
const CASES: [string, Step[], boolean][] = [
  ['an ask before any F', ['ask'], true],
  ['no ask', [], false],
  ['an ask for another section', ['other ask'], false],
  ['an ask made stale by a route shown after it', ['ask', 'route shown'], false],
  ['an ask the F in place heard itself', ['F comes', 'ask', 'F leaves'], false],
  ['an ask after the F left', ['F comes', 'F leaves', 'ask'], true],
];

describe('the transfer section asked of an F not yet there', () => {
  let fake: ReturnType<typeof installFakeHost>;
  let asks: Asks;
  beforeEach(async () => {
    vi.resetModules();
    fake = installFakeHost('quick-route');
    asks = await import('./transfer-section-ask');
    asks.startHoldingTransferAsks();
    asks.startHoldingTransferAsks();
  });

  it.each(CASES)('%s', (_, steps, asked) => {
    let present: { release(): void } | null = null;
    for (const step of steps) {
      if (step === 'ask') fake.raise('f-open-section', 'transfer');
      if (step === 'other ask') fake.raise('f-open-section', 'privacy');
      if (step === 'route shown') fake.raise('quick-route-refresh', { files: ['/a'] });
      if (step === 'F comes') present = asks.takeTransferAsks();
      if (step === 'F leaves') present?.release();
    }
    const next = asks.takeTransferAsks();
    expect(next.asked).toBe(asked);
    // Taken once: the F after it is not asked again.
    next.release();
    expect(asks.takeTransferAsks().asked).toBe(false);
  });
});
