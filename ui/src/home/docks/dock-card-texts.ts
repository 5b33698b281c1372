// What a dock card says: its status line and the accessible name that tells what a click does.

import { formatCount } from '../../transfer/format-count';
import { formatBytes } from '../../transfer/format-sizes';
import type { DockAvailability } from './dock-model';

export function dockStatusLine(
  availability: DockAvailability,
  staged: boolean,
  subtitle: string,
): string {
  if (availability.state === 'offline') return 'Not connected';
  if (availability.state === 'no_space' && staged) {
    return `Needs ${formatBytes(availability.shortBytes)} more`;
  }
  return subtitle;
}

export function dockDisabled(availability: DockAvailability, staged: boolean): boolean {
  return availability.state === 'offline' || (availability.state === 'no_space' && staged);
}

export function dockActionName(
  name: string,
  staged: boolean,
  stagedCount: number,
  status: string,
): string {
  const action = staged ? `Copy ${formatCount(stagedCount, 'file')} to ${name}` : `Open ${name}`;
  return `${action}, ${status}`;
}
