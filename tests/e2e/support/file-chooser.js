// Answers GTK's own file chooser from outside, as a user at the keyboard would: the
// dialog is found by its title, given the keyboard focus, and told a path through its
// location entry (Ctrl+L, the path, Enter). Needs xdotool and the display the program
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
 * Chooses `path` in the open file chooser titled `title` and waits until the dialog is gone.
 * The entry completes a name by itself once it has read the folder (a folder's only
 * subfolder, a longer name with the same start); that completion is deleted before
 * Enter, and the whole entry is tried again when the dialog stays open.
 */
export async function chooseInFileChooser(title, path, limitMs = 10_000) {
  const dialog = await dialogTitled(title, limitMs);
  for (let attempt = 1; ; attempt++) {
    await runTool('xdotool', ['windowfocus', '--sync', dialog]);
    // Ctrl+L shows the location entry, or selects its whole text when it is shown.
    await runTool('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
    await runTool('xdotool', ['type', '--delay', '10', path]);
    // The completion is inserted selected after the typed text: give it time, then delete it.
    await sleep(300);
    await runTool('xdotool', ['key', 'Delete']);
    await runTool('xdotool', ['key', 'Return']);
    if (await windowGone(title, 3_000)) return;
    if (attempt === 3) throw new Error(`the file chooser "${title}" did not take ${path}`);
  }
}

/**
 * Saves under `path` in the open save dialog titled `title` and waits until the dialog is gone.
 * The name entry has the keyboard focus with the proposed name in it, which is replaced by the
 * whole path; a completion the entry added by itself is deleted, as when choosing.
 */
export async function saveInFileChooser(title, path, limitMs = 10_000) {
  const dialog = await dialogTitled(title, limitMs);
  for (let attempt = 1; ; attempt++) {
    await runTool('xdotool', ['windowfocus', '--sync', dialog]);
    await runTool('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'BackSpace']);
    await runTool('xdotool', ['type', '--delay', '10', path]);
    await sleep(300);
    await runTool('xdotool', ['key', 'Delete']);
    await runTool('xdotool', ['key', 'Return']);
    if (await windowGone(title, 3_000)) return;
    if (attempt === 3) throw new Error(`the save dialog "${title}" did not take ${path}`);
  }
}
