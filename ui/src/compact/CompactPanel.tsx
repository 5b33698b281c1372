import { FolderOpen, Maximize2, Shapes, X } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { cn } from '../styles/cn';
import { formatCount } from '../transfer/format-count';
import type { ConflictAction } from '../transfer/transfer-events';
import {
  CancelledBody,
  CompleteBody,
  ConflictBody,
  ErrorBody,
  LiveBody,
  PhaseGlyph,
  type BodyActions,
} from './CompactBodies';
import {
  completedSentence,
  nothingCopied,
  routeText,
  statusSentence,
  type CompactModel,
} from './compact-model';
import { isActivePhase, type CompactVariant } from '../main-window/presentation-controller';

export type FMaterial = 'titanium' | 'glass' | 'spatial';

export interface CompactPanelProps extends BodyActions {
  model: CompactModel;
  variant?: CompactVariant;
  material?: FMaterial | null;
  onClose(): void;
  onShowF?: (() => void) | undefined;
  onContentHeight(height: number): void;
  onHoldChange(hold: boolean): void;
}

const SAMPLES = 28;
const ANSWER_KEYS: Record<string, ConflictAction> = { k: 'keep_both', r: 'overwrite', s: 'skip' };
// Drag the window by this element; a double click on it does nothing.
const DRAG = { 'data-fenk-drag-region': '' };

/** The speeds of the running copy's progress, the last 28; emptied when a copy starts preparing. */
function useSpeedSamples(model: CompactModel): number[] {
  const [samples, setSamples] = useState<number[]>([]);
  const { phase, speedMbps, bytesDone } = model;
  // Each progress moves the bytes on, so a steady speed still adds its samples.
  useEffect(() => {
    if (phase === 'preparing') setSamples([]);
    else if (phase === 'running' && speedMbps !== null) {
      setSamples((list) => [...list, speedMbps].slice(-SAMPLES));
    }
  }, [phase, speedMbps, bytesDone]);
  return samples;
}

/** The compact window's card: the running copy, its conflict, its failure or its end. */
export function CompactPanel(props: CompactPanelProps) {
  const {
    model,
    variant = 'panel',
    material,
    onClose,
    onResolve,
    onContentHeight,
    onHoldChange,
  } = props;
  const root = useRef<HTMLDivElement>(null);
  const pointerInside = useRef(false);
  const focusInside = useRef(false);
  const lastHold = useRef(false);
  const samples = useSpeedSamples(model);

  const reportHold = useCallback(() => {
    const hold = pointerInside.current || focusInside.current;
    if (hold === lastHold.current) return;
    lastHold.current = hold;
    onHoldChange(hold);
  }, [onHoldChange]);

  // A new phase or variant reads both afresh: the card may have changed under a still pointer.
  useEffect(() => {
    const element = root.current;
    if (!element) return;
    try {
      pointerInside.current = element.matches(':hover');
    } catch {
      pointerInside.current = false;
    }
    focusInside.current = element.contains(document.activeElement);
    reportHold();
  }, [model.phase, variant, reportHold]);

  useLayoutEffect(() => {
    const element = root.current;
    if (!element) return;
    const measure = () => onContentHeight(Math.ceil(element.getBoundingClientRect().height));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [variant, onContentHeight]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
      return;
    }
    if (model.phase === 'conflict') {
      if (model.conflictPending) return;
      const action = ANSWER_KEYS[event.key.toLowerCase()];
      if (!action) return;
      event.preventDefault();
      onResolve(action, event.shiftKey);
      return;
    }
    if (event.key === ' ' && !(event.target as HTMLElement).closest('button')) {
      if (model.phase === 'running') {
        event.preventDefault();
        props.onPause();
      } else if (model.phase === 'paused') {
        event.preventDefault();
        props.onResume();
      }
    }
  };

  // The card keeps its own height in a window lower than it (the window grows to what the card
  // measures), and stands at the window's bottom, or from its top while it does not fit.
  const rootProps = {
    ref: root,
    'data-fenk-theme': material ?? undefined,
    'data-compact-panel': variant,
    onKeyDown,
    onPointerEnter: () => {
      pointerInside.current = true;
      reportHold();
    },
    onPointerLeave: () => {
      pointerInside.current = false;
      reportHold();
    },
    onFocus: () => {
      focusInside.current = true;
      reportHold();
    },
    onBlur: (event: React.FocusEvent) => {
      if (root.current?.contains(event.relatedTarget as Node | null)) return;
      focusInside.current = false;
      reportHold();
    },
    className:
      'fc-card mt-auto w-full shrink-0 overflow-hidden rounded-lg border border-[var(--f-stroke-window)] bg-[var(--f-surface)] font-[family-name:var(--f-font-text)] text-xs leading-4 text-[var(--f-text-1)] tabular-nums select-none forced-colors:border-[CanvasText] forced-colors:bg-[Canvas]',
  };

  if (variant === 'toast') {
    return (
      <div role="status" aria-live="polite" {...rootProps}>
        <div
          {...DRAG}
          title={routeText(model)}
          className="fc-enter flex h-[52px] items-center gap-2.5 pr-1.5 pl-3.5 text-[13px] leading-[18px]"
        >
          <PhaseGlyph phase={model.phase} />
          <span className="min-w-0 flex-1 truncate">
            <ToastText model={model} />
          </span>
          {model.phase === 'complete' && (
            <button type="button" onClick={props.onOpenFolder} className={quietButton}>
              <FolderOpen className="size-3.5" aria-hidden />
              Open
            </button>
          )}
          <IconButton label="Dismiss" onClick={props.onDismiss}>
            <X className="size-3.5" aria-hidden />
          </IconButton>
        </div>
      </div>
    );
  }

  const active = isActivePhase(model.phase);
  return (
    <div role="region" aria-label="Fenk transfer" {...rootProps}>
      <div className="sr-only" aria-live="polite">
        {statusSentence(model)}
      </div>
      <header {...DRAG} className="flex h-9 items-center gap-2 pr-1 pl-3.5">
        <PhaseGlyph phase={model.phase} />
        <HeaderTitle model={model} />
        {active && props.onShowF && (
          <IconButton label="Show the floating F" onClick={props.onShowF}>
            <Shapes className="size-3.5" aria-hidden />
          </IconButton>
        )}
        <IconButton label="Open full Fenk" onClick={props.onExpand}>
          <Maximize2 className="size-3.5" aria-hidden />
        </IconButton>
        <IconButton
          label={active ? 'Hide — the transfer keeps running' : 'Close'}
          hint={active ? 'Hide (the transfer keeps running)' : 'Close'}
          danger
          onClick={onClose}
        >
          <X className="size-3.5" aria-hidden />
        </IconButton>
      </header>
      <div key={bodyKind(model)} className="fc-enter flex flex-col gap-2.5 px-4 pt-0.5 pb-3.5">
        <Body model={model} samples={samples} actions={props} />
      </div>
    </div>
  );
}

function bodyKind(model: CompactModel): string {
  if (model.phase === 'conflict' && model.conflict) return 'conflict';
  if (model.phase === 'error' || model.phase === 'complete' || model.phase === 'cancelled') {
    return model.phase;
  }
  return 'live';
}

function Body({
  model,
  samples,
  actions,
}: {
  model: CompactModel;
  samples: number[];
  actions: BodyActions;
}) {
  switch (bodyKind(model)) {
    case 'conflict':
      return <ConflictBody model={model} actions={actions} />;
    case 'error':
      return <ErrorBody model={model} actions={actions} />;
    case 'complete':
      return <CompleteBody model={model} actions={actions} />;
    case 'cancelled':
      return <CancelledBody model={model} actions={actions} />;
    default:
      return <LiveBody model={model} samples={samples} actions={actions} />;
  }
}

function HeaderTitle({ model }: { model: CompactModel }) {
  const bare =
    model.phase === 'conflict' ||
    model.phase === 'error' ||
    model.phase === 'cancelled' ||
    nothingCopied(model);
  return (
    <span
      title={routeText(model)}
      className="min-w-0 flex-1 truncate text-xs text-[var(--f-text-2)]"
      data-fenk-drag-region=""
    >
      <b className="font-semibold text-[var(--f-text-1)]">{model.verb}</b>
      {!bare && (
        <>
          {' '}
          {model.phase === 'paused' ? '· ' : ''}to{' '}
          <b className="font-semibold text-[var(--f-text-1)]">{model.destinationLabel}</b>
        </>
      )}
    </span>
  );
}

function ToastText({ model }: { model: CompactModel }) {
  const skipped = model.completed?.skipped ?? 0;
  if (nothingCopied(model)) return <>{completedSentence(model)}</>;
  return (
    <>
      {model.verb}{' '}
      <b className="font-semibold">
        {formatCount(model.completed?.copied ?? model.itemsTotal, 'item')}
      </b>{' '}
      to <b className="font-semibold">{model.destinationLabel}</b>
      {skipped > 0 && ` · ${formatCount(skipped, 'item')} skipped`}
    </>
  );
}

const quietButton =
  'inline-flex h-7 items-center gap-1.5 rounded px-2 text-xs font-medium text-[var(--f-text-2)] outline-offset-1 hover:bg-[var(--f-subtle-hover)] focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]';

function IconButton({
  label,
  hint = label,
  danger = false,
  onClick,
  children,
}: {
  label: string;
  hint?: string;
  danger?: boolean;
  onClick(): void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={hint}
      onClick={onClick}
      className={cn(
        'flex h-7 w-8 shrink-0 items-center justify-center rounded text-[var(--f-text-2)] outline-offset-1 hover:bg-[var(--f-subtle-hover)] focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]',
        danger && 'hover:bg-[#c42b1c] hover:text-white',
      )}
    >
      {children}
    </button>
  );
}
