// The appearance preference kept in local storage, shared by both windows, and the marks it puts
// on the document root. The start-up script (public/theme-init.js) applies the same rules before
// the first paint; this module keeps them applied afterwards.

export type AppearancePreference = 'system' | 'light' | 'dark';
export type ResolvedAppearance = 'light' | 'dark';

export const THEME_STORAGE_KEY = 'fenk.theme';
export const DARK_QUERY = '(prefers-color-scheme: dark)';

function isPreference(value: unknown): value is AppearancePreference {
  return value === 'system' || value === 'light' || value === 'dark';
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * The stored preference; "system" when nothing is stored or storage refuses access. With
 * repairUnknown, a stored word that is not a preference is written back as "system".
 */
export function readStoredPreference({
  repairUnknown,
}: {
  repairUnknown: boolean;
}): AppearancePreference {
  let stored: string | null;
  try {
    stored = storage()?.getItem(THEME_STORAGE_KEY) ?? null;
  } catch {
    return 'system';
  }
  if (isPreference(stored)) return stored;
  if (stored !== null && repairUnknown) storePreference('system');
  return 'system';
}

/** Writes the preference; a storage that refuses is ignored. */
export function storePreference(preference: AppearancePreference): void {
  try {
    storage()?.setItem(THEME_STORAGE_KEY, preference);
  } catch {
    // Storage refused: the preference lives only in this page until it closes.
  }
}

/** The media query, or null where the page cannot make it. */
export function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

export function resolveAppearance(
  preference: AppearancePreference,
  systemDark: boolean,
): ResolvedAppearance {
  if (preference === 'system') return systemDark ? 'dark' : 'light';
  return preference;
}

export function applyRootMarks(resolved: ResolvedAppearance, root = document.documentElement) {
  root.setAttribute('data-theme', resolved);
  root.classList.toggle('dark', resolved === 'dark');
  root.style.colorScheme = resolved;
}
