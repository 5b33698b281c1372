import { useLayoutEffect, useState } from 'react';
import { MainWindowApp } from '../main-window/MainWindowApp';

const HOME = '/';

/** The main window's two routes: "/" shows the application, any other path returns to "/"
 * without leaving a history entry. */
export function MainWindowRoutes() {
  const [path, setPath] = useState(() => window.location.pathname);

  useLayoutEffect(() => {
    if (path === HOME) return;
    console.warn('404: redirecting to home from', path);
    window.history.replaceState(window.history.state, '', HOME);
    setPath(HOME);
  }, [path]);

  return path === HOME ? <MainWindowApp /> : null;
}
