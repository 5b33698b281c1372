// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { summarizeMp3 } from '../../tests/support/mp3-frames';

// Each clip as the interface expects it: MP3 at 56 kbit/s mono or 64 kbit/s stereo, of about
// this length.
const CLIPS = [
  ['copy_2_signature_piano.mp3', 0.55, 44100, 1],
  ['success_1_signature_kalimba.mp3', 1.23, 44100, 1],
  ['error_3_futuristic.mp3', 1.05, 44100, 2],
  ['pause.mp3', 0.53, 48000, 2],
  ['resume.mp3', 0.53, 48000, 2],
  ['warning.mp3', 1.05, 44100, 2],
  ['notification_2_kit.mp3', 0.6, 44100, 2],
  ['hover_click.mp3', 0.29, 44100, 2],
  ['search_open.mp3', 0.76, 44100, 2],
  ['search_close.mp3', 0.84, 44100, 2],
] as const;

describe('sound clips', () => {
  it.each(CLIPS)('%s: %ss at %i Hz, %i channel(s)', (file, seconds, sampleRate, channels) => {
    const clip = summarizeMp3(readFileSync(new URL(`./clips/${file}`, import.meta.url)));
    expect(clip.sampleRate).toBe(sampleRate);
    expect(clip.channels).toBe(channels);
    expect([...clip.bitRates]).toEqual([channels === 1 ? 56 : 64]);
    expect(Math.abs(clip.seconds - seconds)).toBeLessThanOrEqual(Math.max(0.05, seconds * 0.1));
  });
});
