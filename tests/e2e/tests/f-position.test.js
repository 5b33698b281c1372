// Where the floating F opens, in the real program on the X server: dragged with the pointer, the
// F's place is written to f-position.json once the F stands still, and after a restart the F
// opens there again. A saved place on a monitor that is gone brings the F back whole onto the
// monitor there is, and such a place is not written over. Dragged away from the edge, the F turns
// its panel back without moving itself.

import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { FLOATING_F_SETTINGS, runTool, startFenk, writeStoredSettings } from '../support/fenk.js';

let fenk;
let folder;

after(async () => {
  await fenk?.stop();
});

/** Starts the program with the floating F switched on; `root` starts it again on a stopped
 * session's folders. */
async function start(root) {
  return startFenk({
    root,
    prepare: (env) => {
      folder = join(env.HOME, 'album');
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, 'cover.png'), Buffer.alloc(1024, 0xa5));
      writeStoredSettings(env, FLOATING_F_SETTINGS);
      return [];
    },
  });
}

const positionFile = () => join(fenk.dataDir, 'f-position.json');

/** The quick-route window at the F size and where it stands on the screen, or null. */
async function fWindow() {
  for (const { pid } of fenk.programs) {
    const ids = (await runTool('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '']).catch(() => ''))
      .split('\n')
      .filter(Boolean);
    for (const id of ids) {
      const info = await runTool('xwininfo', ['-id', id]);
      if (/Width: 760\b/.test(info) && /Height: 600\b/.test(info)) {
        return {
          id,
          x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
          y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
        };
      }
    }
  }
  return null;
}

/** The F's outline on the screen: the window's place plus the F's place in the page. */
async function fOutline() {
  const window = await fWindow();
  const inPage = await fenk.run(
    'quick-route',
    `const f = document.querySelector('[role="group"][aria-label="Fenk"]');
     if (!f) return null;
     const box = f.getBoundingClientRect();
     return { left: box.left, top: box.top, width: box.width, height: box.height };`,
  );
  if (!window || !inPage) return null;
  return { window, left: window.x + inPage.left, top: window.y + inPage.top, size: inPage.width };
}

/** Hands a folder over with the pointer at (x, y) and waits until the F's outline stands where
 * `expected` says it must. */
async function openFAt(pointer, expected, what) {
  await runTool('xdotool', ['mousemove', String(pointer.x), String(pointer.y)]);
  assert.equal((await fenk.invoke('main', 'show_quick_route', { files: [folder], source: 'context_menu' })).ok, true);
  let last = null;
  try {
    return await fenk.waitUntil(
      async () => {
        last = await fOutline();
        return last && expected(last) ? last : null;
      },
      10_000,
      what,
    );
  } catch (error) {
    throw new Error(`${error.message}; the F's outline was last at ${JSON.stringify(last)}`);
  }
}

test('a dragged F is remembered and opens there again after a restart', async () => {
  fenk = await start();
  // Nothing saved yet: the window opens 28 pixels right of and below the pointer.
  const opened = await openFAt(
    { x: 200, y: 200 },
    (f) => f.window.x === 228 && f.window.y === 228 && f.left === 228,
    'the F next to the pointer',
  );

  // A press inside the top-left arm, moved in small steps down and to the right: the page starts
  // the window's move and the window follows the pointer.
  const from = { x: opened.left + 50, y: opened.top + 50 };
  const steps = ['mousemove', String(from.x), String(from.y), 'mousedown', '1'];
  for (let i = 1; i <= 25; i++) {
    steps.push('sleep', '0.02', 'mousemove', String(from.x + 12 * i), String(from.y + 8 * i));
  }
  steps.push('sleep', '0.1', 'mouseup', '1');
  await runTool('xdotool', steps);

  const saved = await fenk.waitUntil(
    () => existsSync(positionFile()) && JSON.parse(readFileSync(positionFile(), 'utf8')),
    10_000,
    'f-position.json after the drag',
  );
  assert.equal(saved.version, 2);
  assert.equal(typeof saved.monitor, 'string');
  assert.ok(saved.monitor.length > 0, 'the monitor is named');
  assert.ok(saved.x > opened.left && saved.y > opened.top, `the place after the drag: ${JSON.stringify(saved)}`);
  assert.equal(saved.dx, saved.x, 'the one monitor starts at the screen origin');
  assert.equal(saved.dy, saved.y);

  await fenk.stop({ keepFolders: true });
  const root = fenk.root;
  fenk = undefined;
  fenk = await start(root);
  // The pointer is elsewhere; the F opens at its saved place all the same.
  await openFAt(
    { x: 1500, y: 900 },
    (f) => f.left === saved.x && f.top === saved.y,
    'the F at its saved place after the restart',
  );
});

test('a saved place on a monitor that is gone brings the F whole onto the screen, and stays as it was', async () => {
  assert.equal((await fenk.invoke('main', 'hide_quick_route')).ok, true);
  const gone = '{"version":2,"monitor":"a monitor unplugged","dx":0,"dy":0,"x":5000,"y":5000,"scale":1.0}';
  writeFileSync(positionFile(), gone);
  // The screen of the tests is 1920 x 1080: the F's square of 360 pixels ends in its bottom-right
  // corner, its panel turned to the left where there is room for it.
  const placed = await openFAt(
    { x: 300, y: 300 },
    (f) => f.left === 1560 && f.top === 720,
    'the F in the bottom-right corner of the screen',
  );
  assert.equal(placed.size, 360);
  assert.equal(placed.window.x, 1560 - 400, 'the panel opens on the left of the F');
  assert.equal(readFileSync(positionFile(), 'utf8'), gone, 'a place the user did not drag is not saved');
});

test('an F dragged away from the edge turns its panel back and stays where the drag left it', async () => {
  // The F stands in the bottom-right corner with its panel on the left (above). A drag to the
  // left leaves room on the right: the panel turns back, the window moves by the panel's width so
  // that the F itself stays still, and the place saved is the F's.
  const before = await fOutline();
  assert.equal(before.window.x, before.left - 400, 'the panel is on the left before the drag');
  const from = { x: before.left + 50, y: before.top + 50 };
  // The window's move starts inside the arm: a move the page sees first outside the window has
  // been seen not to take on the X server without a window manager.
  const steps = ['mousemove', String(from.x), String(from.y), 'mousedown', '1'];
  steps.push('sleep', '0.02', 'mousemove', String(from.x - 6), String(from.y - 3), 'sleep', '0.2');
  for (let i = 1; i <= 25; i++) {
    steps.push('sleep', '0.02', 'mousemove', String(from.x - 6 - 36 * i), String(from.y - 3 - 20 * i));
  }
  steps.push('sleep', '0.1', 'mouseup', '1');
  const gone = readFileSync(positionFile(), 'utf8');
  await runTool('xdotool', steps);

  const saved = await fenk.waitUntil(
    () => {
      const text = readFileSync(positionFile(), 'utf8');
      return text !== gone && JSON.parse(text);
    },
    10_000,
    'f-position.json after the drag',
  );
  assert.ok(saved.x < before.left - 400, `the F was dragged to the left: ${JSON.stringify(saved)}`);
  let last = null;
  await fenk
    .waitUntil(
      async () => {
        last = await fOutline();
        return last && last.window.x === last.left && last.left === saved.x && last.top === saved.y;
      },
      10_000,
      'the panel back on the right with the F at its saved place',
    )
    .catch((error) => {
      throw new Error(`${error.message}; saved ${JSON.stringify(saved)}, the F's outline at ${JSON.stringify(last)}`);
    });
});

// A window's move takes the pointer from the page before the button is let go; the page is told
// of the release, or it would take the next press for part of the move and lose the first click.
test('the first click after a drag presses the arm under the pointer', async () => {
  const f = await fOutline();
  const pressed = () =>
    fenk.run(
      'quick-route',
      `return [...document.querySelectorAll('.fenk-f__arm[aria-pressed="true"]')]
         .map((b) => b.getAttribute('aria-label'))`,
    );
  assert.notDeepEqual(await pressed(), ['Privacy']);
  // Inside the top-right arm.
  await runTool('xdotool', ['mousemove', String(f.left + 330), String(f.top + 30), 'click', '1']);
  await fenk.waitUntil(async () => (await pressed()).includes('Privacy'), 3_000, 'the Privacy arm pressed');
});
