// Before files are copied to a folder picked with "Choose another folder": does its volume have
// room for what is staged? A failed look at the volumes lets the copy go ahead unchecked.

import { formatBytes } from '../transfer/format-sizes';
import type { ToastInput } from '../shell/toast-store';
import { spaceShortfall } from './docks/dock-model';
import { readVolumes, volumeInSentence } from './docks/volumes';

export async function destinationRoomCheck(
  folder: string,
  size: number | null,
  listVolumes: () => Promise<unknown>,
): Promise<ToastInput | null> {
  if (!size) return null;
  let volumes;
  try {
    volumes = readVolumes(await listVolumes());
  } catch {
    return null;
  }
  const shortfall = spaceShortfall(folder, volumes, size);
  if (!shortfall) return null;
  const { shortBytes, volume } = shortfall;
  return {
    title: `Needs ${formatBytes(shortBytes)} more`,
    description: `${folder} doesn't have room for these files (${formatBytes(volume.freeBytes)} free on ${volumeInSentence(volume)}). Free up space there or choose another folder. Nothing was copied.`,
  };
}
