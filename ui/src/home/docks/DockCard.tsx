import { Folder, HardDrive, Pin, PinOff, Server, Usb, type LucideIcon } from 'lucide-react';
import { cn } from '../../styles/cn';
import type { Dock, DockAvailability } from './dock-model';
import { dockActionName, dockDisabled, dockStatusLine } from './dock-card-texts';

export interface DockCardProps {
  dock: Dock;
  /** Place in the ordered docks, from 0. */
  index: number;
  availability: DockAvailability;
  staged: boolean;
  stagedCount: number;
  hovered: boolean;
  pinned: boolean;
  subtitle: string;
  onChoose(dock: Dock): void;
  onOpen(dock: Dock): void;
  onTogglePin(dock: Dock): void;
}

function iconOf(dock: Dock): LucideIcon {
  if (dock.kind === 'drive') {
    if (dock.volume?.kind === 'removable') return Usb;
    return dock.isNetwork ? Server : HardDrive;
  }
  return dock.isNetwork ? Server : Folder;
}

/** One destination: a click copies the staged files there, or opens the folder. */
export function DockCard(props: DockCardProps) {
  const { dock, availability, staged } = props;
  const Icon = iconOf(dock);
  const status = dockStatusLine(availability, staged, props.subtitle);
  const disabled = dockDisabled(availability, staged);
  const ready = availability.state === 'ready';
  const PinIcon = props.pinned ? PinOff : Pin;
  return (
    <div className="group relative">
      <button
        type="button"
        data-dock-path={dock.path}
        data-own-sound={staged ? '' : undefined}
        disabled={disabled}
        aria-label={dockActionName(dock.name, staged, props.stagedCount, status)}
        onClick={() => (staged ? props.onChoose(dock) : props.onOpen(dock))}
        className={cn(
          'flex w-full flex-col gap-2 rounded-[10px] border p-3.5 text-left transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[var(--f-focus)] disabled:cursor-not-allowed',
          props.hovered
            ? 'border-primary bg-primary/10'
            : 'border-[var(--f-stroke)] bg-[var(--f-card)] enabled:hover:bg-[var(--f-subtle-hover)]',
        )}
      >
        <span className={cn('flex w-full items-center gap-3', disabled && 'opacity-50')}>
          <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
            <Icon className="size-[18px]" aria-hidden />
          </span>
          <span className="min-w-0 flex-1">
            <span className="block truncate text-[13px] font-semibold text-[var(--f-text-1)]">
              {dock.name}
            </span>
            <span className="block truncate text-xs text-[var(--f-text-2)]">{dock.path}</span>
          </span>
          {staged && props.index < 9 && (
            <span
              aria-hidden
              className="flex size-5 shrink-0 items-center justify-center rounded-md bg-[var(--f-track)] text-[11px] font-semibold text-[var(--f-text-1)] tabular-nums"
            >
              {props.index + 1}
            </span>
          )}
        </span>
        {dock.usedFraction !== null && (
          <span
            aria-hidden
            className={cn(
              'h-1 w-full overflow-hidden rounded-full bg-[var(--f-track)]',
              disabled && 'opacity-50',
            )}
          >
            <span
              className={cn(
                'block h-full rounded-full',
                dock.lowSpace ? 'bg-[var(--f-caution-fill)]' : 'bg-[var(--f-neutral)]',
              )}
              style={{ width: `${Math.round(dock.usedFraction * 100)}%` }}
            />
          </span>
        )}
        <span
          className={cn(
            'truncate text-xs',
            ready ? 'text-[var(--f-text-2)]' : 'text-[var(--f-caution)]',
          )}
        >
          {status}
        </span>
      </button>
      {dock.kind !== 'drive' && (
        <button
          type="button"
          aria-label={`${props.pinned ? 'Unpin' : 'Pin'} ${dock.name}`}
          onClick={() => props.onTogglePin(dock)}
          className="absolute top-1.5 right-1.5 flex size-7 items-center justify-center rounded-md text-[var(--f-text-2)] opacity-0 group-hover:opacity-100 hover:bg-[var(--f-subtle-hover)] hover:text-[var(--f-text-1)] focus-visible:opacity-100 focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]"
        >
          <PinIcon className="size-3.5" aria-hidden />
        </button>
      )}
    </div>
  );
}
