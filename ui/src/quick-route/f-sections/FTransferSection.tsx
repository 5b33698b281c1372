import { invoke } from '../../host/host';
import type { CapsuleStatus } from '../../home/live-activity/capsule-texts';
import { LiveActivityPanel } from '../../home/live-activity/LiveActivityPanel';
import { ProgressCapsule } from '../../home/live-activity/ProgressCapsule';
import { sendLauncherControl, type LauncherAction } from './section-events';
import { copyActive, type SectionSnapshot } from './section-snapshot';

export interface FTransferSectionProps {
  snapshot: SectionSnapshot | null;
  activityExpanded: boolean;
  onActivityExpandedChange(expanded: boolean): void;
  /** "View all files" of the live activity: the F opens its Receipts section. */
  onViewAllFiles(): void;
  /** The user dismissed the failure notice of this snapshot's copy. */
  failureDismissed: boolean;
  onDismissFailure(copyKey: number): void;
}

const CAPSULE_STATUSES: readonly string[] = [
  'running',
  'paused',
  'conflict',
  'error',
  'cancelled',
  'complete',
];

const isCapsuleStatus = (status: string): status is CapsuleStatus =>
  CAPSULE_STATUSES.includes(status);

/** The main window's copy, mirrored: its capsule with the controls, its live activity, and the
 * notice of a failed copy. */
export function FTransferSection(props: FTransferSectionProps) {
  const { snapshot } = props;
  const failure = snapshot?.status === 'error' ? snapshot.failure : null;
  const steer = (action: LauncherAction) => {
    if (snapshot) sendLauncherControl(action, snapshot.copyKey);
  };
  const miniWindow = () => {
    invoke('set_presentation', { mode: 'compact', activate: true })
      .then(() => invoke('hide_quick_route'))
      .catch(() => {});
  };
  return (
    <div className="flex w-[380px] max-w-full flex-col gap-2">
      {failure && !props.failureDismissed && (
        <div role="alert" className="f-notice mt-0">
          <p className="font-semibold">{failure.title}</p>
          <p className="break-words">{failure.message}</p>
          <p className="f-muted">{failure.nextStep}</p>
          <button
            type="button"
            className="f-button mt-2"
            onClick={() => props.onDismissFailure(snapshot!.copyKey)}
          >
            Dismiss
          </button>
        </div>
      )}
      {snapshot !== null && isCapsuleStatus(snapshot.status) ? (
        <>
          <ProgressCapsule
            destination={snapshot.destination ?? 'destination'}
            percent={snapshot.percent}
            status={snapshot.status}
            copiedCount={snapshot.copiedCount}
            onPause={() => steer('pause')}
            onResume={() => steer('resume')}
            onCancel={() => steer('cancel')}
            onOpenDetails={() => props.onActivityExpandedChange(true)}
            onMiniWindow={copyActive(snapshot) ? miniWindow : undefined}
          />
          <LiveActivityPanel
            model={snapshot.activity}
            expanded={props.activityExpanded}
            onExpandedChange={props.onActivityExpandedChange}
            onViewAll={() => props.onViewAllFiles()}
          />
        </>
      ) : (
        <section aria-label="Transfer" className="f-surface p-4">
          <h2 className="f-heading">Transfer</h2>
          <p className="f-muted mt-1 text-[12px]">
            No copy is running. Choose a destination to start one.
          </p>
        </section>
      )}
    </div>
  );
}
