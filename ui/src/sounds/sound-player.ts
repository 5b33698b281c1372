// Plays the interface sounds through Web Audio, one page-wide switch silencing all of them.
// Every play is a fresh one-shot source straight into the output: no gain stage, no queue, so
// sounds overlap freely. Failures are silent; a clip that failed to load is tried again next time.

export interface SoundPlayerDeps {
  /** Makes an audio context; throws or returns null where the page has none. */
  createContext: () => AudioContext | null;
  /** Loads a clip's bytes from the page's own assets. */
  fetchBytes: (path: string) => Promise<ArrayBuffer>;
}

export interface SoundPlayer {
  playSound: (path: string) => void;
  setSoundsEnabled: (enabled: boolean) => void;
}

export function createSoundPlayer({ createContext, fetchBytes }: SoundPlayerDeps): SoundPlayer {
  let enabled = true;
  let context: AudioContext | null = null;
  const clips = new Map<string, Promise<AudioBuffer>>();

  function currentContext(): AudioContext | null {
    if (!context || context.state === 'closed') {
      try {
        context = createContext();
      } catch {
        context = null;
      }
    }
    if (context?.state === 'suspended') context.resume().catch(() => {});
    return context;
  }

  function decodedClip(path: string, audio: AudioContext): Promise<AudioBuffer> {
    const cached = clips.get(path);
    if (cached) return cached;
    const decoding = fetchBytes(path).then((bytes) => audio.decodeAudioData(bytes));
    clips.set(path, decoding);
    decoding.catch(() => {
      if (clips.get(path) === decoding) clips.delete(path);
    });
    return decoding;
  }

  function playSound(path: string): void {
    if (!enabled) return;
    try {
      const audio = currentContext();
      if (!audio) return;
      decodedClip(path, audio)
        .then((buffer) => {
          const source = audio.createBufferSource();
          source.buffer = buffer;
          source.connect(audio.destination);
          source.start();
        })
        .catch(() => {});
    } catch {
      // No audio: silence.
    }
  }

  return {
    playSound,
    setSoundsEnabled: (next) => {
      enabled = next;
    },
  };
}
