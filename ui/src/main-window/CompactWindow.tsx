// The main window in its compact presentation: the copy's compact model, fed to the presentation
// controller on every render, and the compact panel with the controller's operations.

import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from 'react';
import { invoke, listen } from '../host/host';
import type { CompactModel } from '../compact/compact-model';
import { CompactPanel } from '../compact/CompactPanel';
import { F_MATERIALS, type FMaterial } from '../settings/app-settings';
import type { ConflictAction } from '../transfer/transfer-events';
import { compactModelOf, type CompactInputs } from './copy-view-models';
import type { PresentationController, PresentationState } from './presentation-controller';

/** The compact model of this render, handed to the controller after the render. */
export function useCompactPresentation(
  controller: PresentationController,
  inputs: CompactInputs,
): { presentation: PresentationState; model: CompactModel } {
  const presentation = useSyncExternalStore(controller.subscribe, controller.getState);
  const model = compactModelOf(inputs);
  const phase = inputs.session.status === 'idle' ? 'idle' : model.phase;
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
