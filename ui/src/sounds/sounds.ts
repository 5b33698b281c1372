// This page's sound player and the ten sounds of the interface.
import { SOUND_CLIPS } from './clips';
import type { SoundName } from './clips';
import { createSoundPlayer } from './sound-player';

const player = createSoundPlayer({
  createContext: () => (typeof AudioContext === 'function' ? new AudioContext() : null),
  fetchBytes: async (path) => {
    const response = await fetch(path);
    if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
    return response.arrayBuffer();
  },
});

/** Plays a clip by its address when this page's sound switch is on; never reports a failure. */
export const playSound = player.playSound;

/** This page's sound switch; on when the page loads, not stored. */
export const setSoundsEnabled = player.setSoundsEnabled;

export const playNamedSound = (name: SoundName): void => playSound(SOUND_CLIPS[name]);
