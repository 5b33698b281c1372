// The main window draws its own frame, so the program itself lets the user resize it by
// its edges and corners and move it by its title bar, as with any desktop window. The
// pointer is moved and pressed with xdotool on the real window; with no window manager
// running, GTK carries out the move and the resize itself.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { runTool, startFenk } from '../support/fenk.js';

let fenk;
let window;
before(async () => {
  fenk = await startFenk();
  const found = await fenk.waitUntil(
    async () => {
      try {
        return (await runTool('xdotool', ['search', '--onlyvisible', '--name', '^Fenk$'])).trim().split('\n')[0];
      } catch {
        return null;
      }
    },
    10_000,
    'the main window',
  );
  window = found;
});
after(async () => {
  await fenk?.stop();
});

/** The window's position and size as the X server has them. */
async function geometry() {
  const out = await runTool('xdotool', ['getwindowgeometry', '--shell', window]);
  const value = (key) => Number(out.match(new RegExp(`^${key}=(\\d+)$`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

/** Presses the left button at (x, y), moves it by (dx, dy) in steps and lets go. */
async function drag(x, y, dx, dy) {
  await runTool('xdotool', ['mousemove', String(x), String(y)]);
  await sleep(100);
  await runTool('xdotool', ['mousedown', '1']);
  for (let step = 1; step <= 5; step++) {
    await runTool('xdotool', ['mousemove', String(x + (dx * step) / 5), String(y + (dy * step) / 5)]);
    await sleep(50);
  }
  await runTool('xdotool', ['mouseup', '1']);
  await sleep(300);
}

test('the right edge and the bottom-right corner resize the main window', async () => {
  const before = await geometry();
  await drag(before.x + before.width - 2, before.y + Math.round(before.height / 2), 120, 0);
  const wider = await fenk.waitUntil(
    async () => {
      const now = await geometry();
      return now.width > before.width + 60 ? now : null;
    },
    5_000,
    'the window to grow wider',
  );
  assert.equal(wider.height, before.height);

  await drag(wider.x + wider.width - 2, wider.y + wider.height - 2, 40, 50);
  const larger = await fenk.waitUntil(
    async () => {
      const now = await geometry();
      return now.height > wider.height + 20 && now.width > wider.width + 10 ? now : null;
    },
    5_000,
    'the corner to resize both ways',
  );
  assert.ok(larger);
});

test('the title bar moves the window when dragged, and a plain click leaves it in place', async () => {
  const before = await geometry();
  // A point of the title bar away from its tabs and buttons.
  const bar = { x: before.x + Math.round(before.width / 2), y: before.y + 20 };
  await runTool('xdotool', ['mousemove', String(bar.x), String(bar.y), 'click', '1']);
  await sleep(300);
  assert.deepEqual(await geometry(), before);

  await drag(bar.x, bar.y, 150, 60);
  const moved = await fenk.waitUntil(
    async () => {
      const now = await geometry();
      return now.x > before.x + 50 ? now : null;
    },
    5_000,
    'the window to move',
  );
  assert.equal(moved.width, before.width);
});

test('a title bar dragged fast keeps the point pressed under the pointer', async () => {
  const before = await geometry();
  const bar = { x: before.x + Math.round(before.width / 2), y: before.y + 20 };
  // The first move the page sees is already far from the press: the window must still follow
  // the whole way from the press, not from where the move began.
  await runTool('xdotool', ['mousemove', String(bar.x), String(bar.y), 'mousedown', '1']);
  await runTool('xdotool', ['mousemove', String(bar.x + 200), String(bar.y + 100)]);
  await fenk.run('main', 'return 1');
  await sleep(200);
  await runTool('xdotool', ['mousemove', String(bar.x + 210), String(bar.y + 110)]);
  await sleep(200);
  await runTool('xdotool', ['mouseup', '1']);
  const moved = await fenk.waitUntil(
    async () => {
      const now = await geometry();
      return now.x === before.x + 210 && now.y === before.y + 110 ? now : null;
    },
    5_000,
    'the window to stand 210 × 110 pixels further',
  ).catch(async (error) => {
    const now = await geometry();
    throw new Error(`${error.message}; it stands at ${JSON.stringify(now)}, from ${JSON.stringify(before)}`);
  });
  assert.equal(moved.width, before.width);
});
