// Text forms of speeds. Speeds are in units of 1,048,576 bytes per second, the engine's unit,
// and every text calls that unit "MB/s".

/** One decimal, rounded the way the choice of form was made rather than by toFixed's binary rounding. */
function oneDecimal(value: number): string {
  return (Math.round(value * 10) / 10).toFixed(1);
}

/** The cards' and compact panel's speed: 512 KB/s, 12.3 MB/s, 100 MB/s. */
export function formatSpeed(speedMbps: number): string {
  if (!Number.isFinite(speedMbps) || speedMbps <= 0) return '0 KB/s';
  const kilobytes = Math.round(speedMbps * 1024);
  if (kilobytes < 1024) return `${kilobytes} KB/s`;
  if (Math.round(speedMbps * 10) < 1000) return `${oneDecimal(speedMbps)} MB/s`;
  return `${Math.round(speedMbps)} MB/s`;
}

/** The live panel's number: rounded from 100 on, else one decimal; null when not a valid speed. */
export function liveSpeedNumber(speedMbps: number | null): string | null {
  if (speedMbps === null || !Number.isFinite(speedMbps) || speedMbps < 0) return null;
  return speedMbps >= 100 ? String(Math.round(speedMbps)) : speedMbps.toFixed(1);
}

/** The live panel's speed: 0.0 MB/s, 87.5 MB/s, 240 MB/s; "Unknown" without a valid speed. */
export function formatLiveSpeed(speedMbps: number | null): string {
  const number = liveSpeedNumber(speedMbps);
  return number === null ? 'Unknown' : `${number} MB/s`;
}

/** The text of the large current-speed readout when there is no valid speed. */
export const SPEED_UNKNOWN = 'Speed unknown';

/** The speed graph's labels, which read like the live panel's speed. */
export const formatGraphSpeed = formatLiveSpeed;

/** The tray tooltip's speed: one decimal, whatever its size. */
export function formatTraySpeed(speedMbps: number): string {
  return `${(Number.isFinite(speedMbps) ? speedMbps : 0).toFixed(1)} MB/s`;
}

/** The tray tooltip's percent: the engine's own, rounded to a whole number. */
export function trayPercent(percent: number): number {
  return Number.isFinite(percent) ? Math.round(percent) : 0;
}
