import { FolderOpen, FolderSearch, HardDrive, Network } from 'lucide-react';
import type { Dock } from '../../home/docks/dock-model';
import type { DockFolderStatus } from '../../home/docks/dock-loading';
import { openDialog } from '../../host/host';
import { destinationIcon, destinationRow, folderStatusOf } from './destination-rows';
import { FToggle } from './FToggle';
import type { SavedWorkflow } from './saved-workflows';
import { SavedWorkflowsPanel } from './SavedWorkflowsPanel';

export interface FDestinationsPanelProps {
  /** Pinned, then recent: at most nine. */
  destinations: readonly Dock[];
  /** By folder key; null while the folders are being checked. */
  folderStatuses: ReadonlyMap<string, DockFolderStatus> | null;
  /** The route has files. */
  hasFiles: boolean;
  privacyGuard: boolean;
  symlinkMode: boolean;
  verifiedDelivery: boolean;
  onVerifiedDeliveryChange(on: boolean): void;
  /** Sends the selection to a folder, or to a saved workflow's destination with the workflow. */
  onCommit(path: string, workflow?: SavedWorkflow): void;
}

const ICONS = { network: Network, drive: HardDrive, folder: FolderOpen };

/** Where the selection goes: the verify switch, the numbered destinations, any other folder, and
 * the saved workflows. */
export function FDestinationsPanel(props: FDestinationsPanelProps) {
  const blocksVerify = props.privacyGuard || props.symlinkMode;
  const chooseFolder = () => {
    openDialog({ directory: true, multiple: false, title: 'Choose destination folder' }).then(
      (answer) => {
        const path = Array.isArray(answer) ? answer[0] : answer;
        if (typeof path === 'string' && path !== '') props.onCommit(path);
      },
      () => {},
    );
  };
  return (
    <section aria-label="Destinations" className="f-surface f-section p-4">
      <h2 className="f-heading">Destinations</h2>
      <FToggle
        label="Verify delivery"
        help="Reads every copied file back and checks its SHA‑256 before finishing. Export the proof from Receipts."
        checked={props.verifiedDelivery}
        onChange={props.onVerifiedDeliveryChange}
      />
      {props.verifiedDelivery && blocksVerify && (
        <p role="alert" className="mt-1.5 text-[12px] text-[var(--f-warn)]">
          Turn off links and GPS removal to verify this copy.
        </p>
      )}
      {props.destinations.length === 0 ? (
        <p className="f-muted mt-2.5 text-[12px]">
          No destinations yet. Choose a folder, and it will appear here next time.
        </p>
      ) : (
        <ul className="mt-2.5 flex flex-col gap-1">
          {props.destinations.map((dock, index) => {
            const row = destinationRow(dock, folderStatusOf(dock, props.folderStatuses));
            const Icon = ICONS[destinationIcon(dock)];
            return (
              <li key={dock.id}>
                <button
                  type="button"
                  className="f-destination-row"
                  data-own-sound=""
                  data-dock-path={dock.path}
                  disabled={row.disabled}
                  title={row.disabled && row.status !== 'Checking…' ? row.tooltip : undefined}
                  onClick={() => props.onCommit(dock.path)}
                >
                  <span className="f-key-tile">{index + 1}</span>
                  <Icon aria-hidden="true" className="size-4 text-[var(--f-text-muted)]" />
                  <span className="min-w-0">
                    <span className="block truncate text-[13px] font-medium">{dock.name}</span>
                    <span className="f-muted block truncate text-[11px]" title={dock.path}>
                      {dock.path}
                    </span>
                  </span>
                  {row.status !== null && <span className="f-row-status">{row.status}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <button type="button" className="f-button mt-2.5" onClick={chooseFolder}>
        <FolderSearch aria-hidden="true" />
        Choose folder…
      </button>
      <SavedWorkflowsPanel
        canRun={props.hasFiles}
        incompatibleWithVerification={blocksVerify}
        verifyRequested={props.verifiedDelivery}
        run={(workflow) => props.onCommit(workflow.destination, workflow)}
      />
    </section>
  );
}
