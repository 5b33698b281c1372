import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { onWindowDragDrop } from '../host/host';
import type { CopyChoices } from '../main-window/session-settings';
import { sameFolder } from '../paths/folder-paths';
import { cn } from '../styles/cn';
import type { ActivityModel } from '../transfer/activity-model';
import type { QueueSnapshot } from '../transfer/copy-queue';
import type { TransferCardModel } from '../transfer/transfer-card-model';
import { ActivityAside } from './ActivityAside';
import { TransferCard, type TransferActions } from './cards/TransferCard';
import { availabilityOf, type Dock, type DockAvailability } from './docks/dock-model';
import { DockGrid } from './docks/DockGrid';
import type { DockStoreSnapshot } from './docks/dock-store';
import { EmptyState } from './EmptyState';
import { homeKeyAction } from './home-keys';
import { CurrentTransferSection } from './live-activity/CurrentTransferSection';
import { QueuePanel } from './queue/QueuePanel';
import { shouldIgnoreShortcut } from './shortcut-guard';
import { dockPathAtPoint, filesOfDrop } from './staging/drop-target';
import type { StagingList } from './staging/staging-list';
import { StagingPanel } from './staging/StagingPanel';

export interface HomeDocks {
  snapshot: DockStoreSnapshot;
  /** For the size staged now. */
  availability(dock: Dock): DockAvailability;
  pin(path: string): void;
  unpin(path: string): void;
}

export interface HomeQueue {
  model: QueueSnapshot;
  onReorder(requestIds: string[], revision: number): void;
  onRemove(requestId: string, revision: number): void;
}

export interface HomeViewProps {
  transfer: TransferCardModel | null;
  activity: ActivityModel;
  canScan: boolean;
  transferActions: TransferActions;
  staging: StagingList;
  docks: HomeDocks;
  options: CopyChoices;
  onOptionsChange(options: CopyChoices): void;
  onCopyTo(destination: string, files?: readonly string[]): void;
  onOpenPath(path: string): void;
  onPickDestination(): void;
  onShowHistory(): void;
  queue: HomeQueue;
}

const isActive = (transfer: TransferCardModel | null) =>
  transfer !== null &&
  (transfer.state === 'running' || transfer.state === 'paused' || transfer.state === 'conflict');

/** The first tab: stage files, choose a dock, follow the copy to its end. */
export function HomeView(props: HomeViewProps) {
  const { transfer, staging, docks } = props;
  const stagingSnapshot = useSyncExternalStore(staging.subscribe, staging.getSnapshot);
  const [hoverPath, setHoverPath] = useState<string | null>(null);

  const valid = stagingSnapshot.summary.valid;
  const staged = valid.length > 0;
  const active = isActive(transfer);
  const shown = transfer && (active || stagingSnapshot.items.length === 0) ? transfer : null;
  const pinnedPaths = docks.snapshot.pinned;
  const shownPinned =
    shown !== null &&
    pinnedPaths.some((pin) => typeof pin === 'string' && sameFolder(pin, shown.destination));

  // The window-wide listeners read the latest render through this.
  const latest = useRef({ props, staged, active });
  latest.current = { props, staged, active };

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (shouldIgnoreShortcut(event)) return;
      const { props: now, staged: isStaged } = latest.current;
      const action = homeKeyAction(event, {
        transferState: now.transfer?.state ?? null,
        staged: isStaged,
      });
      if (!action) return;
      switch (action.kind) {
        case 'pick-files':
          event.preventDefault();
          void now.staging.pickFiles();
          return;
        case 'pick-folders':
          event.preventDefault();
          void now.staging.pickFolders();
          return;
        case 'pause':
          event.preventDefault();
          now.transferActions.onPause();
          return;
        case 'resume':
          event.preventDefault();
          now.transferActions.onResume();
          return;
        case 'dock': {
          const dock = now.docks.snapshot.ordered[action.index];
          if (dock && now.docks.availability(dock).state === 'ready') now.onCopyTo(dock.path);
        }
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  useEffect(() => {
    let live = true;
    const drop = async (paths: string[], dockPath: string | null) => {
      const { staging: list } = latest.current.props;
      const before = list.getSnapshot().summary.valid;
      const added = await list.add(paths);
      if (!live || dockPath === null) return;
      const { props: now, active: busy } = latest.current;
      if (busy) return;
      const dock = now.docks.snapshot.ordered.find((candidate) =>
        sameFolder(candidate.path, dockPath),
      );
      if (!dock) return;
      const { knownBytes, valid } = list.getSnapshot().summary;
      if (availabilityOf(dock, now.docks.snapshot.existence, knownBytes).state !== 'ready') return;
      const files = filesOfDrop(before, added, valid);
      if (files.length > 0) now.onCopyTo(dock.path, files);
    };
    const stop = onWindowDragDrop((event) => {
      const dockPath = dockPathAtPoint(event.position, {
        devicePixelRatio: window.devicePixelRatio,
        elementFromPoint: (x, y) => document.elementFromPoint(x, y),
      });
      if (event.type === 'enter' || event.type === 'over') setHoverPath(dockPath);
      else if (event.type === 'leave') setHoverPath(null);
      else if (event.type === 'drop') {
        setHoverPath(null);
        if (event.paths && event.paths.length > 0) void drop(event.paths, dockPath);
      }
    });
    return () => {
      live = false;
      stop();
    };
  }, []);

  const { transferActions } = props;
  let top;
  if (
    shown &&
    shown.operation === 'copy' &&
    (shown.state === 'running' || shown.state === 'paused')
  ) {
    top = (
      <CurrentTransferSection
        destination={shown.destination}
        percent={shown.percent}
        status={shown.state}
        activity={props.activity}
        detail={{
          bytesDone: shown.bytesDone,
          totalBytes: shown.totalBytes,
          remainingSeconds: shown.remainingSecs,
          currentFile: props.activity.active?.name ?? shown.activeFileName ?? null,
        }}
        onPause={transferActions.onPause}
        onResume={transferActions.onResume}
        onCancel={transferActions.onCancel}
      />
    );
  } else if (shown) {
    top = (
      <TransferCard
        model={shown}
        isPinned={shownPinned}
        canScan={props.canScan}
        {...transferActions}
      />
    );
  } else if (stagingSnapshot.items.length > 0) {
    top = (
      <StagingPanel
        staging={staging}
        snapshot={stagingSnapshot}
        options={props.options}
        onOptionsChange={props.onOptionsChange}
      />
    );
  } else {
    top = (
      <EmptyState
        onAddFiles={() => void staging.pickFiles()}
        onAddFolder={() => void staging.pickFolders()}
      />
    );
  }

  const { queue } = props;
  const nowMs = Date.now();
  return (
    <div className="flex min-h-0 flex-1">
      <div className="flex min-w-0 flex-1 flex-col gap-5 overflow-y-auto p-6">
        {top}
        {(queue.model.items.length > 0 || queue.model.error !== null) && (
          <div data-fenk-theme="titanium" className="-mt-2.5 w-[360px] max-w-full self-center">
            <QueuePanel model={queue.model} onReorder={queue.onReorder} onRemove={queue.onRemove} />
          </div>
        )}
        <div className={cn('transition-opacity', active && 'opacity-55')}>
          <DockGrid
            docks={docks.snapshot.docks}
            availability={docks.availability}
            staged={staged && !active}
            stagedCount={valid.length}
            hoverPath={hoverPath}
            pinnedPaths={pinnedPaths}
            nowMs={nowMs}
            onChoose={(dock) => props.onCopyTo(dock.path)}
            onOpen={(dock) => props.onOpenPath(dock.path)}
            onPickFolder={props.onPickDestination}
            onTogglePin={(dock) =>
              pinnedPaths.some((pin) => typeof pin === 'string' && sameFolder(pin, dock.path))
                ? docks.unpin(dock.path)
                : docks.pin(dock.path)
            }
          />
        </div>
      </div>
      <ActivityAside
        history={docks.snapshot.history}
        live={shown}
        nowMs={nowMs}
        onShowHistory={props.onShowHistory}
      />
    </div>
  );
}
