// Answers GTK's own file chooser and save dialog from outside, as a user at the keyboard
// would: the dialog is found by its title, given the keyboard focus, and told a path through
// its location or name entry (the path, Enter). Needs xdotool and the display the program
// runs on; no window manager is needed, since the focus is set directly.

import { setTimeout as sleep } from 'node:timers/promises';
import { runTool, waitFor } from './fenk.js';

/** The X window ids of the visible windows whose title is exactly `title`. */
async function visibleWindows(title) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  try {
    const out = await runTool('xdotool', ['search', '--onlyvisible', '--name', pattern]);
    return out.split('\n').filter((line) => line.trim() !== '');
  } catch {
    return []; // xdotool fails when nothing matches
  }
}

/** The X window id of the dialog titled `title`, once it shows. */
async function dialogTitled(title, limitMs) {
  const [dialog] = await waitFor(
    async () => {
      const found = await visibleWindows(title);
      return found.length > 0 ? found : null;
    },
    limitMs,
    `the dialog "${title}"`,
  );
  return dialog;
}

const windowGone = async (title, limitMs) => {
  try {
    await waitFor(async () => (await visibleWindows(title)).length === 0, limitMs, 'the dialog to close');
    return true;
  } catch {
    return false;
  }
};

/**
 * Types `path` into the open dialog titled `title` after the keys that empty or select its entry,
 * and waits until the dialog is gone. The entry completes a name by itself once it has read the
 * folder (a folder's only subfolder, a longer name with the same start); that completion is
 * deleted before Enter, and the whole entry is tried again when the dialog stays open.
 */
async function enterPath(title, path, entryKeys, what, limitMs) {
  const dialog = await dialogTitled(title, limitMs);
  for (let attempt = 1; ; attempt++) {
    await runTool('xdotool', ['windowfocus', '--sync', dialog]);
    await runTool('xdotool', ['key', '--clearmodifiers', ...entryKeys]);
    await runTool('xdotool', ['type', '--delay', '10', path]);
    // The completion is inserted selected after the typed text: give it time, then delete it.
    await sleep(300);
    await runTool('xdotool', ['key', 'Delete']);
    await runTool('xdotool', ['key', 'Return']);
    if (await windowGone(title, 3_000)) return;
    if (attempt === 3) throw new Error(`the ${what} "${title}" did not take ${path}`);
  }
}

/**
 * Chooses `path` in the open file chooser titled `title`: Ctrl+L shows the location entry, or
 * selects its whole text when it is shown.
 */
export function chooseInFileChooser(title, path, limitMs = 10_000) {
  return enterPath(title, path, ['ctrl+l'], 'file chooser', limitMs);
}

/**
 * Saves under `path` in the open save dialog titled `title`: its name entry has the keyboard
 * focus with the proposed name in it, which the whole path replaces.
 */
export function saveInFileChooser(title, path, limitMs = 10_000) {
  return enterPath(title, path, ['ctrl+a', 'BackSpace'], 'save dialog', limitMs);
}
