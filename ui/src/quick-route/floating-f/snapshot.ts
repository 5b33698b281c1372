// The main window's copy as the F mirrors it, from launcher-snapshot.

export interface CopyFailure {
  kind?: string;
  title: string;
  message: string;
  nextStep: string;
}

export interface LauncherSnapshot {
  copyKey: number;
  status: string;
  percent: number | null;
  receiptsRevision?: number;
  failure?: CopyFailure | null;
  [key: string]: unknown;
}

/** A payload becomes the snapshot only when it is an object with a numeric copyKey. */
export function readSnapshot(payload: unknown): LauncherSnapshot | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const copyKey = (payload as { copyKey?: unknown }).copyKey;
  return typeof copyKey === 'number' && Number.isFinite(copyKey)
    ? (payload as LauncherSnapshot)
    : null;
}

export const isCopyActive = (snapshot: LauncherSnapshot | null): boolean =>
  snapshot !== null && ['running', 'paused', 'conflict'].includes(snapshot.status);
