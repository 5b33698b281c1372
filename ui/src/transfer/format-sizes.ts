// Text forms of sizes. Sizes are 1024-based ("1.00 KB" is 1,024 bytes), except in the queue
// panel, which counts in thousands.

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;
type Unit = (typeof UNITS)[number];

interface Scaled {
  value: number;
  unit: Unit;
}

/** Anything but a finite number of 0 or more counts as 0. */
function scale1024(bytes: number): Scaled {
  let value = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  let step = 0;
  // 1,023.5 rounds up to 1024 of a unit: the next unit reads better.
  while (value >= 1023.5 && step < UNITS.length - 1) {
    value /= 1024;
    step += 1;
  }
  return { value, unit: UNITS[step]! };
}

function scaledNumber({ value, unit }: Scaled): string {
  if (unit === 'B' || value >= 100) return String(Math.round(value));
  return value.toFixed(value < 10 ? 2 : 1);
}

/** For example 0 B, 1023 B, 1.00 KB, 10.0 KB, 512 MB. */
export function formatBytes(bytes: number): string {
  const scaled = scale1024(bytes);
  return `${scaledNumber(scaled)} ${scaled.unit}`;
}

/** "1.50 of 3.00 GB" when both are in one unit, else "900 MB of 1.20 GB". */
export function formatBytesOfTotal(done: number, total: number): string {
  const doneScaled = scale1024(done);
  const totalScaled = scale1024(total);
  if (doneScaled.unit === totalScaled.unit) {
    return `${scaledNumber(doneScaled)} of ${scaledNumber(totalScaled)} ${totalScaled.unit}`;
  }
  return `${formatBytes(done)} of ${formatBytes(total)}`;
}

export const SIZE_UNKNOWN = 'Size unknown';

/** The queue panel's 1000-based size: 999 B, 1.0 KB, 123 KB; "Size unknown" without one. */
export function formatQueueSize(bytes: number | null): string {
  if (bytes === null || !Number.isFinite(bytes) || bytes < 0) return SIZE_UNKNOWN;
  let value = bytes;
  let step = 0;
  while (value >= 1000 && step < UNITS.length - 1) {
    value /= 1000;
    step += 1;
  }
  const unit = UNITS[step]!;
  if (unit === 'B') return `${value} B`;
  return `${value >= 100 ? Math.round(value) : value.toFixed(1)} ${unit}`;
}

/** The antivirus file list's size: megabytes with two decimals. */
export function formatCheckedFileSize(bytes: number): string {
  const value = Number.isFinite(bytes) ? bytes : 0;
  return `${(value / 1_048_576).toFixed(2)} MB`;
}
