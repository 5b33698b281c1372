// The main window under a real window manager (metacity, when it is installed), which
// carries out maximize and restore in its own time: a maximized window that leaves the
// full presentation keeps its ordinary size in window-state.json, and comes back
// maximized. A move of the title bar begins in the manager after the page asked for it,
// which may be after the button was let go.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { runTool, startFenk } from '../support/fenk.js';

const manager = spawnSync('sh', ['-c', 'command -v metacity']).status === 0 ? 'metacity' : null;
let managerProcess;
let fenk;
let window;

before(async () => {
  if (!manager) return;
  managerProcess = spawn(manager, [], { stdio: 'ignore' });
  fenk = await startFenk();
  await fenk.waitUntil(
    () => runTool('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).then((out) => /window id/.test(out)),
    10_000,
    'the window manager',
  );
  window = await fenk.waitUntil(
    () =>
      runTool('xdotool', ['search', '--onlyvisible', '--name', '^Fenk$']).then(
        (out) => out.trim().split('\n')[0],
        () => null,
      ),
    10_000,
    'the main window',
  );
});
after(async () => {
  await fenk?.stop();
  if (managerProcess && managerProcess.exitCode === null) {
    // The next test file runs on this display without a window manager.
    const ended = once(managerProcess, 'exit');
    managerProcess.kill();
    await ended;
  }
});

async function geometry() {
  const info = await runTool('xwininfo', ['-id', window]);
  const number = (pattern) => Number(pattern.exec(info)[1]);
  return {
    x: number(/Absolute upper-left X:\s+(-?\d+)/),
    y: number(/Absolute upper-left Y:\s+(-?\d+)/),
    w: number(/Width: (\d+)/),
    h: number(/Height: (\d+)/),
  };
}

const maximized = async () =>
  /_NET_WM_STATE_MAXIMIZED_VERT/.test(await runTool('xprop', ['-id', window, '_NET_WM_STATE']));

test('a title bar let go before its move begins leaves the window with the pointer free', {
  skip: manager ? false : 'needs metacity',
}, async () => {
  const before = await geometry();
  const bar = { x: before.x + Math.round(before.w / 2), y: before.y + 20 };
  // Past the page's threshold and let go at once: the move is asked for after the release.
  const flick = ['mousemove', bar.x, bar.y, 'mousedown', 1, 'mousemove', bar.x + 12, bar.y, 'mouseup', 1];
  await runTool('xdotool', flick.map(String));
  // The request has reached the host once a later script has come back from the page.
  await fenk.run('main', 'return 1');
  await sleep(200);
  // Where it stands now (a busy machine may have begun the move before the release).
  const settled = await geometry();
  for (let step = 1; step <= 4; step++) {
    await runTool('xdotool', ['mousemove', String(bar.x + 12 + 40 * step), String(bar.y + 30 * step)]);
    await sleep(50);
  }
  await sleep(300);
  assert.deepEqual(await geometry(), settled);
});

test('a click just after a quick drag of the title bar does not maximize the window', {
  skip: manager ? false : 'needs metacity',
}, async () => {
  const before = await geometry();
  const bar = { x: before.x + Math.round(before.w / 2), y: before.y + 20 };
  // The window moves with the pointer, so the click lands on the point of the title bar the
  // drag pressed, within the double-click time: the toolkit counts it as a second press.
  const quick = ['mousemove', bar.x, bar.y, 'mousedown', 1, 'sleep', 0.03, 'mousemove', bar.x + 20, bar.y + 5];
  quick.push('sleep', 0.05, 'mousemove', bar.x + 40, bar.y + 10, 'sleep', 0.03, 'mouseup', 1);
  quick.push('sleep', 0.05, 'click', 1);
  await runTool('xdotool', quick.map(String));
  await fenk.run('main', 'return 1');
  await sleep(500);
  assert.equal(await maximized(), false);
  const after = await geometry();
  assert.deepEqual({ w: after.w, h: after.h }, { w: before.w, h: before.h });
});

test('a maximized main window keeps its ordinary geometry through the compact card and comes back maximized', {
  skip: manager ? false : 'needs metacity',
}, async () => {
  // Once through the compact card, the window stands where the program put it.
  assert.equal((await fenk.invoke('main', 'set_presentation', { mode: 'compact', activate: false })).ok, true);
  assert.equal((await fenk.invoke('main', 'set_presentation', { mode: 'full', activate: true })).ok, true);
  const ordinary = await fenk.waitUntil(
    async () => {
      const now = await geometry();
      return now.w === 1280 && now.h === 800 ? now : null;
    },
    5_000,
    'the full window',
  );
  await fenk.run('main', 'window.__FENK_HOST__.toggleMaximize()');
  await fenk.waitUntil(maximized, 5_000, 'the window to be maximized');

  const stateFile = join(fenk.dataDir, 'window-state.json');
  assert.equal((await fenk.invoke('main', 'set_presentation', { mode: 'compact', activate: false })).ok, true);
  const saved = await fenk.waitUntil(
    () => existsSync(stateFile) && JSON.parse(readFileSync(stateFile, 'utf8')),
    5_000,
    'window-state.json',
  );
  assert.deepEqual(
    { w: saved.full.rect.w, h: saved.full.rect.h, maximized: saved.full.maximized },
    { w: ordinary.w, h: ordinary.h, maximized: true },
  );

  assert.equal((await fenk.invoke('main', 'set_presentation', { mode: 'full', activate: true })).ok, true);
  await fenk.waitUntil(maximized, 5_000, 'the window to be maximized again');
});
