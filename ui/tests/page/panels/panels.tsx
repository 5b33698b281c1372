// A stage for the floating F's section panels in page tests: one panel at a time, chosen by the
// fixture the test puts on the page, inside a material, with the little state the F view would
// keep for it. Calls the panel makes of the F view are recorded on window.__panelCalls.
import { StrictMode, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { DockFolderStatus } from '../../../src/home/docks/dock-loading';
import type { Dock } from '../../../src/home/docks/dock-model';
import { invoke, listen } from '../../../src/host/host';
import {
  buildSelectionShield,
  checkSelection,
  FDestinationsPanel,
  FPrivacyPanel,
  FReceiptsSection,
  FTransferSection,
  requestRetryMark,
  retryMarkAfter,
  type MetadataPolicy,
  type ProtectionStatus,
  type RetryMark,
  type SectionSnapshot,
  type SelectionCheck,
} from '../../../src/quick-route/f-sections';
import './panels.css';

interface Fixture {
  panel: 'destinations' | 'privacy' | 'receipts' | 'transfer';
  material?: string;
  destinations?: Dock[];
  statuses?: [string, DockFolderStatus][] | null;
  files?: string[];
  privacyGuard?: boolean;
  symlinkMode?: boolean;
  protection?: ProtectionStatus | null;
}

const hooks = window as unknown as {
  __panelFixture: Fixture;
  __panelCalls: { name: string; args: unknown[] }[];
  __stage: Record<string, (...args: never[]) => void>;
};
const fixture = hooks.__panelFixture;
hooks.__panelCalls = [];
hooks.__stage = {};
const record =
  (name: string) =>
  (...args: unknown[]) =>
    hooks.__panelCalls.push({ name, args });

function DestinationsStage() {
  const [verifiedDelivery, setVerifiedDelivery] = useState(false);
  const [statuses, setStatuses] = useState(
    fixture.statuses === null ? null : new Map(fixture.statuses ?? []),
  );
  hooks.__stage.setStatuses = (entries: [string, DockFolderStatus][]) =>
    setStatuses(new Map(entries));
  return (
    <FDestinationsPanel
      destinations={fixture.destinations ?? []}
      folderStatuses={statuses}
      hasFiles={(fixture.files ?? []).length > 0}
      privacyGuard={fixture.privacyGuard ?? false}
      symlinkMode={fixture.symlinkMode ?? false}
      verifiedDelivery={verifiedDelivery}
      onVerifiedDeliveryChange={setVerifiedDelivery}
      onCommit={record('commit')}
    />
  );
}

function PrivacyStage() {
  const [files, setFiles] = useState(fixture.files ?? []);
  const [policy, setPolicy] = useState<MetadataPolicy>(
    fixture.privacyGuard ? 'remove_gps' : 'keep',
  );
  const [symlinkMode, setSymlinkMode] = useState(fixture.symlinkMode ?? false);
  const [check, setCheck] = useState<SelectionCheck | null>(null);
  const [unanswered, setUnanswered] = useState(false);
  const stored = useRef<SelectionCheck | null>(null);
  hooks.__stage.setFiles = (next: string[]) => setFiles(next);
  const { shield, safety } = buildSelectionShield({
    protection: fixture.protection ?? null,
    files,
    unanswered,
    check,
  });
  return (
    <FPrivacyPanel
      metadataPolicy={policy}
      onMetadataPolicyChange={setPolicy}
      symlinkMode={symlinkMode}
      onSymlinkModeChange={setSymlinkMode}
      shield={shield}
      safety={safety}
      protection={fixture.protection ?? null}
      onCheckLocal={() =>
        void checkSelection((command, args) => invoke(command, args), files, {
          read: () => stored.current,
          write: (next) => {
            stored.current = next;
            setCheck(next);
          },
          onUnanswered: () => setUnanswered(true),
        })
      }
    />
  );
}

/** The snapshot as the F keeps it: the last launcher-snapshot with a numeric copyKey. */
function useSnapshot(onSnapshot?: (snapshot: SectionSnapshot) => void) {
  const [snapshot, setSnapshot] = useState<SectionSnapshot | null>(null);
  const latest = useRef(onSnapshot);
  latest.current = onSnapshot;
  useEffect(
    () =>
      listen<SectionSnapshot>('launcher-snapshot', (payload) => {
        if (typeof payload?.copyKey !== 'number') return;
        setSnapshot(payload);
        latest.current?.(payload);
      }),
    [],
  );
  return snapshot;
}

function ReceiptsStage() {
  const [mark, setMark] = useState<RetryMark | null>(null);
  const snapshot = useSnapshot((next) => setMark((current) => retryMarkAfter(current, next)));
  return (
    <FReceiptsSection
      receiptsRevision={snapshot?.receiptsRevision ?? 0}
      retryingTransferId={mark?.transferId ?? null}
      onRetryRequested={(id) => setMark(requestRetryMark(id, snapshot))}
    />
  );
}

function TransferStage() {
  const snapshot = useSnapshot();
  const [expanded, setExpanded] = useState(true);
  const [dismissed, setDismissed] = useState<number | null>(null);
  return (
    <FTransferSection
      snapshot={snapshot}
      activityExpanded={expanded}
      onActivityExpandedChange={setExpanded}
      onViewAllFiles={record('viewAllFiles')}
      failureDismissed={snapshot !== null && dismissed === snapshot.copyKey}
      onDismissFailure={setDismissed}
    />
  );
}

const STAGES = {
  destinations: DestinationsStage,
  privacy: PrivacyStage,
  receipts: ReceiptsStage,
  transfer: TransferStage,
};

const Stage = STAGES[fixture.panel];
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <main data-fenk-theme={fixture.material ?? 'titanium'} className="inline-block p-3">
      <Stage />
    </main>
  </StrictMode>,
);
