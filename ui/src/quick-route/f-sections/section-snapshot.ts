// What the sections read of the main window's copy as the F mirrors it.
import type { LauncherSnapshot } from '../../window-events/window-events';

export type SectionSnapshot = LauncherSnapshot;

const ACTIVE = ['running', 'paused', 'conflict'];

/** The main window's copy runs, is paused or waits on a name conflict. */
export const copyActive = (snapshot: SectionSnapshot | null): boolean =>
  snapshot !== null && ACTIVE.includes(snapshot.status);
