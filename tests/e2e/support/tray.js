// The tray icon as the desktop sees it: its item on the session bus.

import { runTool } from './fenk.js';

/** The tray icon's title (its tooltip) as the program publishes it on the session bus. */
export async function trayTitle() {
  const names = await runTool('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames',
  ]);
  for (const [name] of names.matchAll(/:\d+\.\d+/g)) {
    try {
      const answer = await runTool('gdbus', [
        'call', '--session', '--dest', name, '--object-path', '/org/ayatana/NotificationItem/com_fenk_app',
        '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Title',
      ]);
      return answer.match(/<'(.*)'>/)?.[1] ?? null;
    } catch {
      // another connection of the session
    }
  }
  return null;
}
