// The one place the F view reaches its four section panels and the selection's security state.

import type { Dock } from '../../home/docks/dock-model';
import type { DockFolderStatus } from '../../home/docks/dock-loading';
import { invoke } from '../../host/host';
import {
  buildSelectionShield,
  checkSelection,
  FDestinationsPanel,
  FPrivacyPanel,
  FReceiptsSection,
  FTransferSection,
  type ProtectionStatus,
  type SafetyState,
  type SelectionCheck,
} from '../f-sections';
import type { FSectionId } from './geometry';
import type { LauncherSnapshot } from '../../window-events/window-events';

export type { SafetyState, SelectionCheck };

/** What a section panel gets from the F view; the view owns all of it. */
export interface FSectionPanelProps {
  section: FSectionId;
  files: readonly string[];
  destinations: readonly Dock[];
  /** Folder key to status; null while every destination is still being checked. */
  folderStatuses: ReadonlyMap<string, DockFolderStatus> | null;
  privacyGuard: boolean;
  onPrivacyGuardChange: (on: boolean) => void;
  symlinkMode: boolean;
  onSymlinkModeChange: (on: boolean) => void;
  verifiedDelivery: boolean;
  onVerifiedDeliveryChange: (on: boolean) => void;
  antivirusStatus: unknown | null;
  unanswered: boolean;
  onUnanswered: () => void;
  /** The last check of these files, or null. */
  selectionCheck: SelectionCheck | null;
  /** The view's stored check, of whichever files, as a check reads and replaces it. */
  selectionChecks: {
    read(): SelectionCheck | null;
    write(check: SelectionCheck): void;
  };
  snapshot: LauncherSnapshot | null;
  liveActivityExpanded: boolean;
  onLiveActivityExpandedChange: (expanded: boolean) => void;
  retryingTransfer: string | null;
  onRetryingTransferChange: (id: string | null) => void;
  /** The user dismissed the failure notice of the snapshot's copy. */
  failureDismissed: boolean;
  onDismissFailure: (copyKey: number) => void;
  /** Sends the selection to a folder, with the saved workflow when one is run. */
  onCommit: (destination: string, workflow?: { id: string; verifiedDelivery?: boolean }) => void;
  onOpenSection: (section: FSectionId) => void;
}

/** The antivirus status answer, when it has the shape the panels read. */
export function readProtection(answer: unknown): ProtectionStatus | null {
  const status = answer as Partial<ProtectionStatus> | null;
  if (typeof status !== 'object' || status === null) return null;
  if (typeof status.state !== 'string' || typeof status.label !== 'string') return null;
  return status as ProtectionStatus;
}

export function FSectionPanel(props: FSectionPanelProps) {
  switch (props.section) {
    case 'destinations':
      return (
        <FDestinationsPanel
          destinations={props.destinations}
          folderStatuses={props.folderStatuses}
          hasFiles={props.files.length > 0}
          privacyGuard={props.privacyGuard}
          symlinkMode={props.symlinkMode}
          verifiedDelivery={props.verifiedDelivery}
          onVerifiedDeliveryChange={props.onVerifiedDeliveryChange}
          onCommit={(path, workflow) =>
            props.onCommit(
              path,
              workflow && { id: workflow.id, verifiedDelivery: workflow.verifiedDelivery },
            )
          }
        />
      );
    case 'privacy':
      return <PrivacySection {...props} />;
    case 'receipts':
      return (
        <FReceiptsSection
          receiptsRevision={props.snapshot?.receiptsRevision ?? 0}
          retryingTransferId={props.retryingTransfer}
          onRetryRequested={props.onRetryingTransferChange}
        />
      );
    case 'transfer':
      return (
        <FTransferSection
          snapshot={props.snapshot}
          activityExpanded={props.liveActivityExpanded}
          onActivityExpandedChange={props.onLiveActivityExpandedChange}
          onViewAllFiles={() => props.onOpenSection('receipts')}
          failureDismissed={props.failureDismissed}
          onDismissFailure={props.onDismissFailure}
        />
      );
  }
}

function PrivacySection(props: FSectionPanelProps) {
  const protection = readProtection(props.antivirusStatus);
  const { shield, safety } = buildSelectionShield({
    protection,
    files: props.files,
    unanswered: props.unanswered,
    check: props.selectionCheck,
  });
  const { files, selectionChecks, onUnanswered } = props;
  const checkLocal = () =>
    void checkSelection((command, args) => invoke(command, args), files, {
      ...selectionChecks,
      onUnanswered,
    });
  return (
    <FPrivacyPanel
      metadataPolicy={props.privacyGuard ? 'remove_gps' : 'keep'}
      onMetadataPolicyChange={(policy) => props.onPrivacyGuardChange(policy === 'remove_gps')}
      symlinkMode={props.symlinkMode}
      onSymlinkModeChange={props.onSymlinkModeChange}
      shield={shield}
      safety={safety}
      protection={protection}
      onCheckLocal={checkLocal}
    />
  );
}

/** The selection's security state for the companion's eyes. */
export function selectionSafety(
  files: readonly string[],
  check: SelectionCheck | null,
  antivirusStatus: unknown | null,
  unanswered: boolean,
): SafetyState {
  return buildSelectionShield({
    protection: readProtection(antivirusStatus),
    files,
    unanswered,
    check,
  }).safety;
}
