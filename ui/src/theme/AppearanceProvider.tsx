import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useState,
} from 'react';
import type { ReactNode } from 'react';
import { hostWindow } from '../host/host';
import {
  THEME_STORAGE_KEY,
  applyRootMarks,
  darkQuery,
  readStoredPreference,
  resolveAppearance,
  storePreference,
} from './appearance';
import type { AppearancePreference, ResolvedAppearance } from './appearance';

export interface AppearanceState {
  preference: AppearancePreference;
  resolved: ResolvedAppearance;
  setPreference: (preference: AppearancePreference) => void;
}

const AppearanceContext = createContext<AppearanceState | null>(null);

/** Keeps this window's appearance: the stored preference, the system's answer and the other
 * window's changes, applied to the document root before they are painted. */
export function AppearanceProvider({ children }: { children: ReactNode }) {
  const [preference, setPreferenceState] = useState<AppearancePreference>(() =>
    readStoredPreference({ repairUnknown: true }),
  );
  const [systemDark, setSystemDark] = useState(() => darkQuery()?.matches ?? false);

  useEffect(() => {
    const query = darkQuery();
    if (!query) return;
    const onChange = (event: MediaQueryListEvent) => setSystemDark(event.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);

  useEffect(() => {
    // Raised only by writes of another page, such as the other window's Settings view.
    const onStorage = (event: StorageEvent) => {
      if (event.key !== THEME_STORAGE_KEY && event.key !== null) return;
      setPreferenceState(readStoredPreference({ repairUnknown: false }));
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  const resolved = resolveAppearance(preference, systemDark);

  useLayoutEffect(() => {
    applyRootMarks(resolved);
  }, [resolved]);

  useEffect(() => {
    hostWindow.setTheme(preference === 'system' ? null : preference).catch(() => {});
  }, [preference]);

  const setPreference = useCallback((next: AppearancePreference) => {
    storePreference(next);
    setPreferenceState(next);
  }, []);

  const value = useMemo(
    () => ({ preference, resolved, setPreference }),
    [preference, resolved, setPreference],
  );
  return <AppearanceContext.Provider value={value}>{children}</AppearanceContext.Provider>;
}

export function useAppearance(): AppearanceState {
  const state = useContext(AppearanceContext);
  if (!state) throw new Error('useAppearance needs an AppearanceProvider above it');
  return state;
}
