// The drives the host reports: on Linux the mount points of real and network file systems. A
// mount point plays the part of a drive letter: it names a label-less drive and ends the name of
// a labelled one.

import { folderContains, folderDisplayName, normalizeFolderPath } from '../../paths/folder-paths';

export interface VolumeInfo {
  root: string;
  label: string;
  kind: string;
  totalBytes: number;
  freeBytes: number;
}

/** The volumes of a list_volumes answer that can be read; anything malformed is left out. */
export function readVolumes(answer: unknown): VolumeInfo[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (volume): volume is VolumeInfo =>
      typeof volume === 'object' &&
      volume !== null &&
      typeof volume.root === 'string' &&
      volume.root.trim() !== '' &&
      Number.isFinite(volume.totalBytes) &&
      Number.isFinite(volume.freeBytes),
  );
}

/** The volume that holds the path: the one with the longest mount point that contains it. */
export function volumeForPath(
  path: string,
  volumes: readonly VolumeInfo[],
): VolumeInfo | undefined {
  let best: VolumeInfo | undefined;
  let bestLength = -1;
  for (const volume of volumes) {
    const root = normalizeFolderPath(volume.root);
    if (root.length > bestLength && folderContains(root, path)) {
      best = volume;
      bestLength = root.length;
    }
  }
  return best;
}

/** A drive dock's name: its label, or the mount point's own name when it has none. */
export function driveDockName(volume: VolumeInfo): string {
  const label = (volume.label ?? '').trim();
  return label !== '' ? label : folderDisplayName(volume.root);
}

/** A volume in a sentence: "Label (/media/usb)", or the mount point alone without a label. */
export function volumeInSentence(volume: VolumeInfo): string {
  const label = (volume.label ?? '').trim();
  const root = normalizeFolderPath(volume.root);
  return label !== '' ? `${label} (${root})` : root;
}
