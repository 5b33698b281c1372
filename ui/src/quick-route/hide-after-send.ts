// How the quick-route window steps aside once its outcome (a destination, "open in Fenk", a
// dismissal) has gone out to the main window.
import { invoke } from '../host/host';

/**
 * Hides the window once `sent` went out. A failed send leaves the window in view, so the user
 * still sees what was not handed over. So does a route shown while the send was on its way
 * (`routesShown` counts the routes the native side showed in this window): the window is showing
 * that newer route now, and hiding it would take it from view.
 */
export function hideAfterSend(sent: Promise<void>, routesShown: () => number): Promise<void> {
  const shownBefore = routesShown();
  return sent.then(
    async () => {
      if (routesShown() === shownBefore) await invoke('hide_quick_route').catch(() => {});
    },
    () => {},
  );
}
