// Text forms of times, all in seconds of the engine's active time.

/** The cards' time left: "A few seconds left", "42 s left", "1 h 31 min left". */
export function formatTimeLeft(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds) || seconds < 0) return 'Calculating…';
  const s = Math.round(seconds);
  if (s < 5) return 'A few seconds left';
  if (s < 60) return `${s} s left`;
  const m = Math.round(s / 60);
  if (m < 60) return `${m} min left`;
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? `${h} h left` : `${h} h ${r} min left`;
}

/** The cards' durations: "under a second", "42 s", "1 min 5 s", "1 h 2 min". */
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 1) return 'under a second';
  const s = Math.round(seconds);
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  if (m < 60) {
    const r = s % 60;
    return r === 0 ? `${m} min` : `${m} min ${r} s`;
  }
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? `${h} h` : `${h} h ${r} min`;
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** The live panel's active time as a clock: 0:07, 12:05, 1:02:09; "Unknown" when not valid. */
export function formatActiveClock(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds) || seconds < 0) return 'Unknown';
  const s = Math.floor(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = twoDigits(s % 60);
  return h > 0 ? `${h}:${twoDigits(m)}:${rest}` : `${m}:${rest}`;
}

/** The live panel's time left: "About 5 s", "About 12 min", "About 1.5 h"; "Unknown" when not valid. */
export function formatLiveTimeLeft(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds) || seconds < 0) return 'Unknown';
  if (seconds < 60) return `About ${Math.max(1, Math.round(seconds))} s`;
  if (seconds < 3600) return `About ${Math.round(seconds / 60)} min`;
  return `About ${(seconds / 3600).toFixed(1)} h`;
}
