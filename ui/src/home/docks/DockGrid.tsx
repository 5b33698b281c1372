import { Plus } from 'lucide-react';
import { sameFolder } from '../../paths/folder-paths';
import type { Dock, DockAvailability, DockSet } from './dock-model';
import { DockCard } from './DockCard';
import { dockSubtitle } from './dock-subtitle';

export interface DockGridProps {
  docks: DockSet;
  availability(dock: Dock): DockAvailability;
  /** Files are staged and no copy is active: a click copies. */
  staged: boolean;
  stagedCount: number;
  hoverPath: string | null;
  pinnedPaths: readonly unknown[];
  nowMs: number;
  onChoose(dock: Dock): void;
  onOpen(dock: Dock): void;
  onPickFolder(): void;
  onTogglePin(dock: Dock): void;
}

const SECTIONS = [
  { key: 'pinned', title: 'Pinned' },
  { key: 'recent', title: 'Recent' },
  { key: 'drives', title: 'Drives' },
] as const;

/** The docks in three sections, numbered through all of them. */
export function DockGrid(props: DockGridProps) {
  const { docks } = props;
  const count = docks.pinned.length + docks.recent.length + docks.drives.length;
  const isPinned = (path: string) =>
    props.pinnedPaths.some((pin) => typeof pin === 'string' && sameFolder(pin, path));
  let offset = 0;
  return (
    <div data-count={count} className="flex flex-col gap-5">
      {SECTIONS.map(({ key, title }) => {
        const list = docks[key];
        const first = offset;
        offset += list.length;
        if (list.length === 0 && key !== 'drives') return null;
        const id = `dock-${title.toLowerCase()}`;
        return (
          <section key={key} aria-labelledby={id}>
            <h2 id={id} className="mb-3 text-xs font-semibold text-[var(--f-text-2)]">
              {title}
            </h2>
            <div className="grid grid-cols-2 gap-3 min-[1280px]:grid-cols-3">
              {list.map((dock, i) => (
                <DockCard
                  key={dock.id}
                  dock={dock}
                  index={first + i}
                  availability={props.availability(dock)}
                  staged={props.staged}
                  stagedCount={props.stagedCount}
                  hovered={props.hoverPath !== null && sameFolder(props.hoverPath, dock.path)}
                  pinned={isPinned(dock.path)}
                  subtitle={dockSubtitle(dock, props.nowMs)}
                  onChoose={props.onChoose}
                  onOpen={props.onOpen}
                  onTogglePin={props.onTogglePin}
                />
              ))}
              {key === 'drives' && (
                <button
                  type="button"
                  onClick={props.onPickFolder}
                  className="flex min-h-[76px] items-center justify-center gap-2 rounded-[10px] border border-dashed border-[var(--f-stroke-window)] p-3.5 text-[13px] text-[var(--f-text-2)] transition-colors hover:bg-[var(--f-subtle-hover)] hover:text-[var(--f-text-1)] focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]"
                >
                  <Plus className="size-4" aria-hidden />
                  Choose another folder
                </button>
              )}
            </div>
          </section>
        );
      })}
    </div>
  );
}
