// The quick route's hand-over in the real program: launch arguments and a second
// launch reach the pages as one claimable batch each, the main window's page opens the
// quick route with it, and Alt+C registers on the X display.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { runTool, startFenk, writeStoredSettings } from '../support/fenk.js';
import { trayTitle } from '../support/tray.js';

let fenk;
let file;
let folder;
before(async () => {
  fenk = await startFenk({
    prepare: (env) => {
      file = join(env.HOME, 'photo one.jpg');
      folder = join(env.HOME, 'album');
      writeFileSync(file, 'x');
      mkdirSync(folder);
      const settings = {
        conflictStrategy: 'prompt',
        speedCapMbps: 0,
        autoSanitize: false,
        runOnStartup: false,
        notificationSounds: false,
        globalHotkeyEnabled: true,
      };
      writeStoredSettings(env, settings);
      return [file, join(env.HOME, 'missing.txt'), folder];
    },
  });
});
after(async () => {
  await fenk?.stop();
});

/** The quick route's pending route once it holds files; before that it reads as none. */
function routeWithFiles(route) {
  return route?.files?.length ? route : null;
}

test('fenk FILE FOLDER hands both paths over as one batch the pages claim', async () => {
  // Whoever claims first, this test or the main window's page at its start, takes the one batch;
  // the page then opens the quick route with it.
  const handed = await fenk.waitUntil(
    async () =>
      (await fenk.invoke('main', 'take_pending_send_to_fenk', { generation: null })).value
      ?? routeWithFiles((await fenk.invoke('quick-route', 'get_pending_route')).value),
    5_000,
    'the launch batch',
  );
  assert.deepEqual(handed.files, [file, folder]);
  assert.equal(handed.source, 'context_menu');
  assert.equal((await fenk.invoke('main', 'get_presentation')).value.mode, 'hidden');
  await fenk.invoke('main', 'hide_quick_route');
});

test('a second launch with paths hands them over and ends', async () => {
  await fenk.record('main', 'send-to-fenk');
  assert.equal(await fenk.secondLaunch([folder, '--from-file-manager', file]), 0);
  const heard = await fenk.waitUntil(
    async () => (await fenk.heard('main', 'send-to-fenk')).find((batch) => batch.generation === 2),
    5_000,
    'send-to-fenk',
  );
  assert.deepEqual(heard, { files: [folder, file], source: 'context_menu', generation: 2 });
  // The main window's page claims the batch and, with no routing rule, opens the quick route.
  const route = await fenk.waitUntil(
    async () => routeWithFiles((await fenk.invoke('quick-route', 'get_pending_route')).value),
    10_000,
    'the quick route holding the handed-over paths',
  );
  assert.deepEqual(route, { files: [folder, file], source: 'context_menu' });
  const again = (await fenk.invoke('main', 'take_pending_send_to_fenk', { generation: 2 })).value;
  assert.equal(again, null, 'the batch was left for a second claim');
  assert.equal((await fenk.invoke('main', 'hide_quick_route')).ok, true);
});

test('the quick-route window shows a route and hands it back', async () => {
  await fenk.record('quick-route', 'quick-route-refresh');
  await fenk.invoke('main', 'show_quick_route', { files: [file], source: 'context_menu' });
  const refresh = await fenk.waitUntil(
    async () => (await fenk.heard('quick-route', 'quick-route-refresh'))[0],
    5_000,
    'quick-route-refresh',
  );
  assert.deepEqual(refresh, { files: [file], source: 'context_menu' });
  assert.deepEqual((await fenk.invoke('quick-route', 'get_pending_route')).value, refresh);
  assert.equal((await fenk.invoke('main', 'hide_quick_route')).ok, true);
});

test('Alt+C is registered on the X display', async () => {
  const status = await fenk.waitUntil(
    async () => {
      const answer = (await fenk.invoke('main', 'get_hotkey_status')).value;
      return answer.active || answer.error ? answer : null;
    },
    5_000,
    'the hotkey registration',
  );
  assert.deepEqual(status, { active: true, error: null });
});

/** The ids of the root window's children. */
async function topLevelWindows() {
  const listing = await runTool('xwininfo', ['-root', '-children']);
  return new Set([...listing.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((match) => match[1]));
}

/** A client that owns an X selection with `text` until it is killed. */
function ownSelection(selection, target, text) {
  const child = spawn('xclip', ['-selection', selection, '-t', target, '-loops', '0'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  child.stdin.end(text);
  return child;
}

test('Alt+C in a file manager sends the file list another client put on the clipboard', async () => {
  const started = [];
  try {
    // The "file manager": a process whose program is called nautilus, owning a
    // window that the root window names as the active one.
    const fileManagerProgram = join(fenk.root, 'nautilus');
    copyFileSync('/bin/sleep', fileManagerProgram);
    const fileManager = spawn(fileManagerProgram, ['60'], { stdio: 'ignore' });
    started.push(fileManager);
    const before = await topLevelWindows();
    started.push(ownSelection('primary', 'UTF8_STRING', 'window holder'));
    const window = await fenk.waitUntil(
      async () => [...(await topLevelWindows())].find((id) => !before.has(id)),
      5_000,
      'the file manager window',
    );
    const pid = String(fileManager.pid);
    await runTool('xprop', ['-id', window, '-f', '_NET_WM_PID', '32c', '-set', '_NET_WM_PID', pid]);
    await runTool('xprop', ['-root', '-f', '_NET_ACTIVE_WINDOW', '32x', '-set', '_NET_ACTIVE_WINDOW', window]);

    await fenk.record('main', 'send-to-fenk');
    await runTool('xdotool', ['key', 'alt+c']);
    // The file manager answers the copy keystroke: a new clipboard owner with the
    // selection as a URI list.
    await sleep(150);
    started.push(ownSelection('clipboard', 'text/uri-list', `${pathToFileURL(file).href}\r\n`));
    const heard = await fenk.waitUntil(
      async () => (await fenk.heard('main', 'send-to-fenk'))[0],
      5_000,
      'send-to-fenk from the hotkey',
    );
    assert.deepEqual(heard, { files: [file], source: 'hotkey' });
  } finally {
    for (const child of started) child.kill('SIGTERM');
  }
});

// The pages send the copy's progress this way; the tray shows it as its title.
test('update_tray_tooltip changes the tray icon title', async () => {
  assert.equal(await fenk.waitUntil(trayTitle, 5_000, 'the tray icon'), 'Fenk \u2014 Ready');
  const progress = 'Fenk \u2014 42% \u00b7 80 MB/s';
  assert.equal((await fenk.invoke('main', 'update_tray_tooltip', { text: progress })).ok, true);
  const changed = await fenk.waitUntil(
    async () => ((await trayTitle()) === progress ? progress : null),
    5_000,
    'the new title',
  );
  assert.equal(changed, progress);
});
