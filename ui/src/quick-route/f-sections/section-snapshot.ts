// What the sections read of the main window's copy as the F mirrors it.
import type { ActivityModel } from '../../transfer/activity-model';

export interface SectionSnapshot {
  copyKey: number;
  status: string;
  destination: string | null;
  percent: number | null;
  copiedCount: number | null;
  activity: Omit<ActivityModel, 'outcomes'>;
  receiptsRevision: number;
  failure: { kind: string; title: string; message: string; nextStep: string } | null;
  retryingTransferId?: string | null;
}

const ACTIVE = ['running', 'paused', 'conflict'];

/** The main window's copy runs, is paused or waits on a name conflict. */
export const copyActive = (snapshot: SectionSnapshot | null): boolean =>
  snapshot !== null && ACTIVE.includes(snapshot.status);
