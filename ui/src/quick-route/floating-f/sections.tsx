// The one place the F view reaches its four section panels and the selection's security state.
// Until the panels are built each shows a plain surface with its heading.

import type { Dock } from '../../home/docks/dock-model';
import type { DockFolderStatus } from '../../home/docks/dock-loading';
import type { FSectionId } from './geometry';
import type { SafetyState } from './materials';
import type { LauncherSnapshot } from '../../window-events/window-events';
import { SECTION_LABELS } from './FBody';

/** The last antivirus check of the F's selection. */
export interface SelectionCheck {
  key: string;
  checking: boolean;
  scan: unknown | null;
  error: string | null;
  checkedAt: string | null;
}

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
  selectionCheck: SelectionCheck | null;
  onSelectionCheck: (check: SelectionCheck) => void;
  snapshot: LauncherSnapshot | null;
  liveActivityExpanded: boolean;
  onLiveActivityExpandedChange: (expanded: boolean) => void;
  retryingTransfer: string | null;
  onRetryingTransferChange: (id: string | null) => void;
  /** Sends the selection to a folder, with the saved workflow when one is run. */
  onCommit: (destination: string, workflow?: { id: string; verifiedDelivery?: boolean }) => void;
  onOpenSection: (section: FSectionId) => void;
}

export function FSectionPanel({ section }: FSectionPanelProps) {
  return (
    <section className="f-surface f-section-placeholder" aria-label={SECTION_LABELS[section]}>
      <h2>{SECTION_LABELS[section]}</h2>
    </section>
  );
}

/** The selection's security state for the companion's eyes. */
export function selectionSafety(
  _files: readonly string[],
  _check: SelectionCheck | null,
  _antivirusStatus: unknown | null,
  _unanswered: boolean,
): SafetyState {
  return { state: 'ready', label: 'Ready · AV not run' };
}
