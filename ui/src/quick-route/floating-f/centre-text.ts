// The two lines on the F's centre plate, and the summary of a selection they are built from.

import type { FSectionId } from './geometry';
import { groupDigits } from '../../transfer/format-count';

export interface CentreText {
  primary: string;
  secondary: string;
}

export type DropHover = 'files' | 'noPaths' | null;

/** The part of the main window's copy the centre plate shows. */
export interface CopyMirror {
  status: string;
  percent: number | null;
}

/** The extension of a path's last part, lower case, from its last dot that is not its first
 * character; none otherwise. */
function extensionOf(path: string): string | null {
  const name = path.split(/[\\/]/).pop() ?? '';
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot).toLowerCase() : null;
}

export function selectionSummary(files: readonly string[]): CentreText {
  const count = files.length;
  const primary = `${groupDigits(count)} ${count === 1 ? 'file' : 'files'}`;
  const extensions = new Set(files.map(extensionOf));
  const [only] = extensions;
  return { primary, secondary: extensions.size === 1 && only ? only : 'selected' };
}

function percentText(copy: CopyMirror): string {
  return typeof copy.percent === 'number' && Number.isFinite(copy.percent)
    ? `${Math.round(copy.percent)}%`
    : '…';
}

const isActive = (copy: CopyMirror | null): copy is CopyMirror =>
  copy !== null && ['running', 'paused', 'conflict'].includes(copy.status);

export function centreText(
  dropHover: DropHover,
  section: FSectionId | null,
  files: readonly string[],
  copy: CopyMirror | null,
): CentreText {
  if (dropHover === 'noPaths') return { primary: "Can't drop", secondary: 'no file paths' };
  if (dropHover === 'files') return { primary: 'Drop', secondary: 'to copy' };
  if (section === 'transfer' && isActive(copy)) {
    const secondary =
      copy.status === 'paused' ? 'paused' : copy.status === 'conflict' ? 'your choice' : 'copying';
    return { primary: percentText(copy), secondary };
  }
  if (files.length > 0) return selectionSummary(files);
  if (isActive(copy)) return { primary: percentText(copy), secondary: 'copying' };
  return { primary: 'Select files', secondary: 'Alt+C' };
}

/** The size the plate draws its primary line in. */
export function primarySize(text: string): 'small' | 'medium' | 'large' {
  const length = [...text].length;
  return length > 8 ? 'small' : length > 5 ? 'medium' : 'large';
}
