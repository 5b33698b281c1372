// What the picker says about a route and its docks. Pure, so the texts are tested apart from the
// view.
import { availabilityOf, type Dock } from '../../home/docks/dock-model';

export type RouteSource = 'context_menu' | 'hotkey';
export type PickerDockState = 'checking' | 'offline' | 'ready';

export const MAX_PICKER_DOCKS = 8;
const MAX_NAMED_FILES = 3;

/** The name of a path: its text after the last "/" or "\". */
export function pathName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

export function sourceLine(source: RouteSource): string {
  return source === 'hotkey' ? 'Opened via the Alt+C hotkey' : 'Opened from the right-click menu';
}

/** "Select a file or folder … again." of the empty state. */
export function emptyText(source: RouteSource): string {
  const again = source === 'hotkey' ? 'press Alt+C again' : 'use “Send to Fenk” again';
  return `Select a file or folder in the file manager first, then ${again}.`;
}

export function routeTitle(files: readonly string[], singleIsFolder: boolean): string {
  const count = files.length;
  const noun = count === 1 ? (singleIsFolder ? 'folder' : 'item') : 'items';
  return `Send ${count} ${noun} to Fenk`;
}

/** The first three names, joined, and how many more are not named. */
export function namesLine(files: readonly string[]): { names: string; extra: number } {
  return {
    names: files.slice(0, MAX_NAMED_FILES).map(pathName).join(', '),
    extra: Math.max(0, files.length - MAX_NAMED_FILES),
  };
}

/** A dock's state: checking until the existence map is in, offline when its folder is gone. */
export function pickerDockState(
  dock: Dock,
  existence: ReadonlyMap<string, boolean> | null,
): PickerDockState {
  if (existence === null) return 'checking';
  return availabilityOf(dock, existence, 0).state === 'offline' ? 'offline' : 'ready';
}

export function dockSubtitle(dock: Dock, state: PickerDockState): string {
  if (state === 'offline') return 'Not connected';
  if (state === 'checking') return 'Checking…';
  return dock.path;
}

export const DOCK_NAME_PREFIX = 'Copy here: ';

/** What follows a dock's name for assistive technology: its number and any state. */
export function dockNameSuffix(number: number, state: PickerDockState): string {
  const suffix = state === 'offline' ? ', not connected' : state === 'checking' ? ', checking' : '';
  return ` (${number})${suffix}`;
}

export function dockAccessibleName(dock: Dock, number: number, state: PickerDockState): string {
  return `${DOCK_NAME_PREFIX}${dock.name}${dockNameSuffix(number, state)}`;
}
