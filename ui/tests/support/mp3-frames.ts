// Reads the frame headers of an MPEG-1 Layer III file: enough to check a clip's rate, channels,
// bit rate and playing time without decoding it.

export interface Mp3Summary {
  sampleRate: number;
  channels: 1 | 2;
  /** The bit rates of the audio frames, in kbit/s. */
  bitRates: Set<number>;
  /** Seconds of sound, without the encoder's delay and padding where its tag gives them. */
  seconds: number;
}

const BIT_RATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
const SAMPLE_RATES = [44100, 48000, 32000];
const SAMPLES_PER_FRAME = 1152;

function id3Length(bytes: Uint8Array): number {
  if (bytes[0] !== 0x49 || bytes[1] !== 0x44 || bytes[2] !== 0x33) return 0;
  const size = ((bytes[6]! & 0x7f) << 21) | ((bytes[7]! & 0x7f) << 14) | ((bytes[8]! & 0x7f) << 7);
  return 10 + (size | (bytes[9]! & 0x7f));
}

function ascii(bytes: Uint8Array, at: number, length: number): string {
  return String.fromCharCode(...bytes.subarray(at, at + length));
}

export function summarizeMp3(bytes: Uint8Array): Mp3Summary {
  let offset = id3Length(bytes);
  let sampleRate = 0;
  let channels: 1 | 2 = 2;
  let frames = 0;
  let trimmedSamples = 0;
  const bitRates = new Set<number>();
  while (offset + 4 <= bytes.length) {
    const b1 = bytes[offset + 1]!;
    const b2 = bytes[offset + 2]!;
    const b3 = bytes[offset + 3]!;
    const isMpeg1Layer3 = bytes[offset] === 0xff && (b1 & 0xfe) === 0xfa;
    if (!isMpeg1Layer3) throw new Error(`No MPEG-1 Layer III frame at byte ${offset}`);
    const bitRate = BIT_RATES[b2 >> 4] ?? 0;
    const rate = SAMPLE_RATES[(b2 >> 2) & 3] ?? 0;
    if (!bitRate || !rate) throw new Error(`Bad frame header at byte ${offset}`);
    const frameLength = Math.floor((144000 * bitRate) / rate) + ((b2 >> 1) & 1);
    channels = b3 >> 6 === 3 ? 1 : 2;
    sampleRate = rate;
    // The first frame may be the encoder's tag frame instead of sound.
    const sideInfo = channels === 1 ? 17 : 32;
    const tag = ascii(bytes, offset + 4 + sideInfo, 4);
    if (frames === 0 && bitRates.size === 0 && (tag === 'Info' || tag === 'Xing')) {
      const lame = offset + 4 + sideInfo + 120;
      if (ascii(bytes, lame, 4) === 'LAME') {
        const delay = (bytes[lame + 21]! << 4) | (bytes[lame + 22]! >> 4);
        const padding = ((bytes[lame + 22]! & 0x0f) << 8) | bytes[lame + 23]!;
        trimmedSamples = delay + padding;
      }
    } else {
      frames += 1;
      bitRates.add(bitRate);
    }
    offset += frameLength;
  }
  return {
    sampleRate,
    channels,
    bitRates,
    seconds: (frames * SAMPLES_PER_FRAME - trimmedSamples) / sampleRate,
  };
}
