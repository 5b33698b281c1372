import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';

type Held = typeof import('./held-f-events');
type Step =
  | 'transfer ask'
  | 'other ask'
  | 'hotkey notice'
  | 'notice without text'
  | 'route shown'
  | 'F comes'
  | 'F leaves';

const NOTICE = 'Alt+C was held down. Press Alt+C once and let go.';

// Each case: what happens in the quick-route page, then what the next F to come is told of.
const CASES: [string, Step[], { transferAsked: boolean; notice: string | null }][] = [
  ['nothing', [], { transferAsked: false, notice: null }],
  ['an ask before any F', ['transfer ask'], { transferAsked: true, notice: null }],
  ['an ask for another section', ['other ask'], { transferAsked: false, notice: null }],
  [
    'an ask made stale by a route shown after it',
    ['transfer ask', 'route shown'],
    { transferAsked: false, notice: null },
  ],
  [
    'an ask the F in place heard itself',
    ['F comes', 'transfer ask', 'F leaves'],
    { transferAsked: false, notice: null },
  ],
  [
    'an ask after the F left',
    ['F comes', 'F leaves', 'transfer ask'],
    { transferAsked: true, notice: null },
  ],
  [
    'a hotkey notice and the empty route it explains',
    ['hotkey notice', 'route shown'],
    { transferAsked: false, notice: NOTICE },
  ],
  ['a hotkey notice without text', ['notice without text'], { transferAsked: false, notice: null }],
  [
    'a hotkey notice the F in place heard itself',
    ['F comes', 'hotkey notice', 'F leaves'],
    { transferAsked: false, notice: null },
  ],
];

describe('what is told to an F not yet there', () => {
  let fake: ReturnType<typeof installFakeHost>;
  let held: Held;
  beforeEach(async () => {
    vi.resetModules();
    fake = installFakeHost('quick-route');
    held = await import('./held-f-events');
    held.startHoldingFEvents();
    held.startHoldingFEvents();
  });

  it.each(CASES)('%s', (_, steps, told) => {
    let present: { release(): void } | null = null;
    for (const step of steps) {
      if (step === 'transfer ask') fake.raise('f-open-section', 'transfer');
      if (step === 'other ask') fake.raise('f-open-section', 'privacy');
      if (step === 'hotkey notice')
        fake.raise('hotkey-no-selection', { reason: 'chordNotReleased', message: NOTICE });
      if (step === 'notice without text') fake.raise('hotkey-no-selection', { reason: 'noFiles' });
      if (step === 'route shown') fake.raise('quick-route-refresh', { files: [] });
      if (step === 'F comes') present = held.takeHeldFEvents();
      if (step === 'F leaves') present?.release();
    }
    const next = held.takeHeldFEvents();
    expect({ transferAsked: next.transferAsked, notice: next.hotkeyNotice?.text ?? null }).toEqual(
      told,
    );
    // Taken once: the F after it is told nothing again.
    next.release();
    const after = held.takeHeldFEvents();
    expect([after.transferAsked, after.hotkeyNotice]).toEqual([false, null]);
  });
});
