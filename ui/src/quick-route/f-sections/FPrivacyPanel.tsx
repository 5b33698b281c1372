import { FToggle } from './FToggle';
import type { ProtectionStatus, SafetyState, SelectionShield } from './selection-shield';
import { SecurityCheckPanel } from './SecurityCheckPanel';

export type MetadataPolicy = 'remove_gps' | 'keep';

export interface FPrivacyPanelProps {
  metadataPolicy: MetadataPolicy;
  onMetadataPolicyChange(policy: MetadataPolicy): void;
  symlinkMode: boolean;
  onSymlinkModeChange(on: boolean): void;
  shield: SelectionShield;
  safety: SafetyState;
  /** The antivirus status; null until it has been asked. */
  protection: ProtectionStatus | null;
  onCheckLocal(): void;
}

/** The per-copy switches of this F and the antivirus check of the selection. */
export function FPrivacyPanel(props: FPrivacyPanelProps) {
  return (
    <section aria-label="Privacy" className="f-surface f-section p-4">
      <h2 className="f-heading">Privacy</h2>
      <FToggle
        label="Remove GPS location from photos"
        help="Applies to photos in this copy (JPEG). Only GPS is removed; originals are never changed."
        checked={props.metadataPolicy === 'remove_gps'}
        onChange={(on) => props.onMetadataPolicyChange(on ? 'remove_gps' : 'keep')}
      />
      <FToggle
        label="Copy as links"
        help="Creates links that point to the originals instead of copying the files."
        checked={props.symlinkMode}
        onChange={props.onSymlinkModeChange}
      />
      <SecurityCheckPanel
        shield={props.shield}
        safety={props.safety}
        protection={props.protection}
        onCheckLocal={props.onCheckLocal}
      />
    </section>
  );
}
