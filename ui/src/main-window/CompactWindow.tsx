// The main window in its compact presentation: the copy's compact model, fed to the presentation
// controller on every render, and the compact panel with the controller's operations.

import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from 'react';
import { invoke, listen } from '../host/host';
import { buildCompactModel, type CompactModel } from '../compact/compact-model';
import { CompactPanel } from '../compact/CompactPanel';
import { F_MATERIALS, type FMaterial } from '../settings/app-settings';
import type { TransferFigures } from '../transfer/progress-figures';
import type { ConflictAction, TransferConflict } from '../transfer/transfer-events';
import type { TransferSessionState } from '../transfer/transfer-session';
import type { PresentationController, PresentationState } from './presentation-controller';

export interface CompactInputs {
  session: TransferSessionState;
  figures: TransferFigures;
  conflict: { shown: TransferConflict | null; pending: boolean; skipped: number };
  operation: 'copy' | 'link';
  lastDestination: string | null;
}

/** The compact model of this render, handed to the controller after the render. */
export function useCompactPresentation(
  controller: PresentationController,
  { session, figures, conflict, operation, lastDestination }: CompactInputs,
): { presentation: PresentationState; model: CompactModel } {
  const presentation = useSyncExternalStore(controller.subscribe, controller.getState);
  const model = buildCompactModel({
    status: session.status,
    operation,
    telemetry: session.telemetry,
    result: session.result,
    skipped: conflict.skipped,
    fileList: session.fileList,
    conflict: conflict.shown,
    conflictPending: conflict.pending,
    error: session.error,
    cancelledInfo: session.cancelledInfo,
    destination: session.workflowDestination ?? lastDestination,
    percent: figures.overallPercent,
    speedMbps: figures.displayedSpeedMbps,
    averageSpeedMbps: figures.averageSpeedMbps,
    remainingSecs: figures.timeLeftSecs,
    elapsedSecs: figures.activeSecs,
  });
  const phase = session.status === 'idle' ? 'idle' : model.phase;
  useLayoutEffect(() => {
    controller.update(phase, model.percent);
  }, [controller, phase, model.percent]);
  return { presentation, model };
}

const isMaterial = (value: unknown): value is FMaterial =>
  (F_MATERIALS as readonly unknown[]).includes(value);

/** The F material the compact panel shows: the setting at start, then every announcement. */
export function useFMaterial(initial: FMaterial | null | undefined): FMaterial | null {
  const [material, setMaterial] = useState<FMaterial | null>(null);
  useEffect(() => {
    if (initial !== undefined) setMaterial(isMaterial(initial) ? initial : 'titanium');
  }, [initial]);
  useEffect(
    () =>
      listen('f-theme-changed', (payload) => {
        if (isMaterial(payload)) setMaterial(payload);
      }),
    [],
  );
  return material;
}

export interface CompactWindowProps {
  controller: PresentationController;
  model: CompactModel;
  variant: PresentationState['variant'];
  material: FMaterial | null;
  floatingFEnabled: boolean;
  onPause(): void;
  onResume(): void;
  onCancel(): void;
  onResolve(action: ConflictAction, forAll: boolean): void;
  onOpenFolder(): void;
}

export function CompactWindow({ controller, floatingFEnabled, ...props }: CompactWindowProps) {
  const showF = () => {
    invoke('show_f_for_transfer').then(
      () => controller.hide(),
      () => {},
    );
  };
  return (
    <div className="flex h-screen w-screen flex-col">
      <CompactPanel
        {...props}
        onResolve={(action, forAll) => props.onResolve(action, forAll === true)}
        onExpand={controller.expand}
        onClose={controller.hide}
        onDismiss={controller.dismiss}
        onContentHeight={controller.reportHeight}
        onHoldChange={controller.onHoldChange}
        onShowF={floatingFEnabled ? showF : undefined}
      />
    </div>
  );
}
