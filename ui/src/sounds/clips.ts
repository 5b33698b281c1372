// The interface sounds. Each import resolves to the clip's hashed address in the bundle.
import click from './clips/hover_click.mp3';
import copy from './clips/copy_2_signature_piano.mp3';
import error from './clips/error_3_futuristic.mp3';
import notification from './clips/notification_2_kit.mp3';
import pause from './clips/pause.mp3';
import resume from './clips/resume.mp3';
import searchClose from './clips/search_close.mp3';
import searchOpen from './clips/search_open.mp3';
import success from './clips/success_1_signature_kalimba.mp3';
import warning from './clips/warning.mp3';

export const SOUND_CLIPS = {
  copy,
  success,
  error,
  pause,
  resume,
  warning,
  notification,
  click,
  searchOpen,
  searchClose,
} as const;

export type SoundName = keyof typeof SOUND_CLIPS;
