// The program lives in the tray: closing the main window hides it, a second launch
// hands over to the running one, and the compact window's position is kept.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { runTool, startFenk } from '../support/fenk.js';

let fenk;
before(async () => {
  fenk = await startFenk();
});
after(async () => {
  await fenk?.stop();
});

const mode = async () => (await fenk.invoke('main', 'get_presentation')).value.mode;

test('at start without paths the main window is shown in the full presentation', async () => {
  assert.equal(await fenk.waitUntil(async () => ((await mode()) === 'full' ? 'full' : null)), 'full');
});

test('closing the main window hides it and the program lives on', async () => {
  await fenk.record('main', 'presentation-changed');
  await fenk.run('main', 'window.__FENK_HOST__.close()');
  const heard = await fenk.waitUntil(async () => {
    const payloads = await fenk.heard('main', 'presentation-changed');
    return payloads.length ? payloads : null;
  });
  assert.deepEqual(heard, [{ mode: 'hidden' }]);
  assert.equal(await mode(), 'hidden');
  // Still answering: the process is alive.
  assert.equal((await fenk.invoke('quick-route', 'get_settings')).ok, true);
});

test('a second launch with paths hands them over and leaves the main window hidden', async () => {
  const file = join(fenk.root, 'home', 'photo.jpg');
  writeFileSync(file, 'x');
  assert.equal(await fenk.secondLaunch([file, '--some-option']), 0);
  await sleep(300);
  assert.equal(await mode(), 'hidden');
});

test('a second launch without paths shows the main window again', async () => {
  await fenk.record('main', 'presentation-changed');
  assert.equal(await fenk.secondLaunch([]), 0);
  const heard = await fenk.waitUntil(async () => {
    const payloads = await fenk.heard('main', 'presentation-changed');
    return payloads.length ? payloads : null;
  });
  assert.deepEqual(heard, [{ mode: 'full' }]);
  assert.equal(await mode(), 'full');
});

test('window-state.json is written once the moved compact window stands still', async () => {
  const compact = await fenk.invoke('main', 'set_presentation', { mode: 'compact', activate: true });
  assert.equal(compact.ok, true, JSON.stringify(compact));
  const stateFile = join(fenk.dataDir, 'window-state.json');
  // Leaving the full presentation saves the full geometry.
  const saved = JSON.parse(readFileSync(stateFile, 'utf8'));
  assert.ok(saved.full, JSON.stringify(saved));
  assert.equal(saved.compact, undefined);

  await sleep(600); // the program's own moves are not the user's
  const windows = (await runTool('xdotool', ['search', '--onlyvisible', '--name', '^Fenk$'])).trim().split('\n');
  assert.equal(windows.length, 1, `visible windows titled Fenk: ${windows}`);
  // The compact panel: 440 wide in the bottom-right corner of the 1920 × 1080 screen, as tall
  // as the card the page reports.
  const geometry = await runTool('xdotool', ['getwindowgeometry', windows[0]]);
  const [, x, y, width, height] = geometry.match(/Position: (\d+),(\d+) .*\n.*Geometry: (\d+)x(\d+)/).map(Number);
  assert.deepEqual([x, width, y + height], [1468, 440, 1068], geometry);
  await runTool('xdotool', ['windowmove', '--sync', windows[0], '200', '300']);
  const written = await fenk.waitUntil(() => {
    if (!existsSync(stateFile)) return null;
    const state = JSON.parse(readFileSync(stateFile, 'utf8'));
    return state.compact ? state : null;
  }, 5_000, 'the compact position');
  assert.equal(typeof written.compact.monitor, 'string');
  assert.deepEqual([written.compact.dx, written.compact.dy], [200, 300]);
});

test('back in the full presentation the window regains its saved geometry', async () => {
  const full = await fenk.invoke('main', 'set_presentation', { mode: 'full', activate: true });
  assert.equal(full.ok, true, JSON.stringify(full));
  const saved = JSON.parse(readFileSync(join(fenk.dataDir, 'window-state.json'), 'utf8')).full.rect;
  const geometry = await fenk.waitUntil(async () => {
    const windows = (await runTool('xdotool', ['search', '--onlyvisible', '--name', '^Fenk$'])).trim().split('\n');
    const text = await runTool('xdotool', ['getwindowgeometry', windows[0]]);
    return text.includes(`Geometry: ${saved.w}x${saved.h}`) ? text : null;
  }, 5_000, 'the full geometry');
  assert.match(geometry, new RegExp(`Position: ${saved.x},${saved.y} `), geometry);
});
