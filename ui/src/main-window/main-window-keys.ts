// The main window's own keys, for the life of the application: Ctrl+, opens the settings and
// Ctrl+H shows the history. The caller has already asked the shortcut guard.

export type MainWindowShortcut = 'settings' | 'history';

export function mainWindowShortcut(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey'>,
): MainWindowShortcut | null {
  if (!event.ctrlKey) return null;
  if (event.key === ',') return 'settings';
  if (event.key === 'h' || event.key === 'H') return 'history';
  return null;
}
