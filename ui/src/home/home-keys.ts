// The keys of Home: Ctrl+O and Ctrl+Shift+O add files and folders, Space pauses and resumes the
// copy, 1 to 9 copy the staged files to that dock.

import type { CardState } from '../transfer/transfer-card-model';

export type HomeKeyAction =
  | { kind: 'pick-files' }
  | { kind: 'pick-folders' }
  | { kind: 'pause' }
  | { kind: 'resume' }
  | { kind: 'dock'; index: number };

export interface HomeKeyState {
  /** The copy's state, or null when none is shown. */
  transferState: CardState | null;
  /** Something valid is staged. */
  staged: boolean;
}

/** What a key does on Home, or null; the caller has already asked the shortcut guard. */
export function homeKeyAction(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey'>,
  state: HomeKeyState,
): HomeKeyAction | null {
  if (event.ctrlKey && event.key.toLowerCase() === 'o') {
    return { kind: event.shiftKey ? 'pick-folders' : 'pick-files' };
  }
  if (event.key === ' ') {
    if (state.transferState === 'running') return { kind: 'pause' };
    if (state.transferState === 'paused') return { kind: 'resume' };
    return null;
  }
  const active =
    state.transferState === 'running' ||
    state.transferState === 'paused' ||
    state.transferState === 'conflict';
  if (/^[1-9]$/.test(event.key) && state.staged && !active) {
    return { kind: 'dock', index: Number(event.key) - 1 };
  }
  return null;
}
