// The F's three materials and the two small rules the body and companion draw with.

import { F_MATERIALS, type FMaterial } from '../../settings/app-settings';
import type { SafetyState } from '../f-sections/selection-shield';

export { F_MATERIALS, type FMaterial };

export const MATERIAL_NAMES: Readonly<Record<FMaterial, string>> = Object.freeze({
  titanium: 'Dark Titanium',
  glass: 'Sapphire Glass',
  spatial: 'Spatial Silver',
});

export function isFMaterial(value: unknown): value is FMaterial {
  return typeof value === 'string' && (F_MATERIALS as readonly string[]).includes(value);
}

/** The material after the current one among those offered, wrapping round; titanium when none is
 * offered. A current material that is not offered stands before the first. */
export function nextMaterial(current: string, offered: readonly string[]): FMaterial {
  const ordered = F_MATERIALS.filter((m) => offered.includes(m));
  if (ordered.length === 0) return 'titanium';
  const at = ordered.indexOf(current as FMaterial);
  return ordered[(at + 1) % ordered.length] ?? 'titanium';
}

/** The security state of the selection, as the companion shows it. */
export type { SafetyState };

export type CompanionEyes = 'ready' | 'warning' | 'clear' | 'danger';

export function companionEyes(safety: SafetyState): CompanionEyes {
  switch (safety.state) {
    case 'threat':
      return 'danger';
    case 'av_clear':
      return 'clear';
    case 'warning':
      return 'warning';
    default:
      return 'ready';
  }
}
