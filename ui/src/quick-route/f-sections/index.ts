// The F's four section panels and the models the F view keeps for them.
export { FDestinationsPanel, type FDestinationsPanelProps } from './FDestinationsPanel';
export { FPrivacyPanel, type FPrivacyPanelProps, type MetadataPolicy } from './FPrivacyPanel';
export { FReceiptsSection, type FReceiptsSectionProps } from './FReceiptsSection';
export { FTransferSection, type FTransferSectionProps } from './FTransferSection';
export { FToggle } from './FToggle';
export { SavedWorkflowsPanel } from './SavedWorkflowsPanel';
export { SecurityCheckPanel } from './SecurityCheckPanel';
export { MAX_F_DESTINATIONS } from './destination-rows';
export { requestRetryMark, retryMarkAfter, type RetryMark } from './retry-mark';
export type { SavedWorkflow } from './saved-workflows';
export { copyActive, type SectionSnapshot } from './section-snapshot';
export {
  buildSelectionShield,
  checkSelection,
  selectionKey,
  type ProtectionStatus,
  type SafetyState,
  type SelectionCheck,
  type SelectionShield,
} from './selection-shield';
