// The floating F in the real program: with floatingFEnabled on, a hand-over shows the F and the
// quick-route window is cut to its shape on the X server (the pointer over a notch reaches what
// lies below); Alt+T opens the material chooser, the choice is stored and shows again after a
// restart. Screenshots of the F in each material land in tests/e2e/test-results/screenshots.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { FLOATING_F_SETTINGS, runTool, startFenk, writeStoredSettings } from '../support/fenk.js';

const screenshots = join(import.meta.dirname, '../test-results/screenshots');

let fenk;
let folder;
let backup;

/** Starts the program with the given settings file, or the floating F switched on; the first
 * start is `fenk FOLDER`, a hand-over. */
async function startWithSettings(settingsFile, handOverAtLaunch = false) {
  return startFenk({
    prepare: (env) => {
      folder = join(env.HOME, 'album');
      backup = join(env.HOME, 'Backup');
      mkdirSync(folder);
      mkdirSync(backup);
      writeFileSync(join(folder, 'cover.png'), Buffer.alloc(4096, 0xa5));
      writeFileSync(join(folder, 'notes.txt'), 'a line\n');
      const data = join(env.XDG_DATA_HOME, 'com.fenk.app');
      mkdirSync(data, { recursive: true });
      if (settingsFile) copyFileSync(settingsFile, join(data, 'settings.json'));
      else writeStoredSettings(env, FLOATING_F_SETTINGS);
      return handOverAtLaunch ? [folder] : [];
    },
  });
}

before(async () => {
  fenk = await startWithSettings(undefined, true);
});
after(async () => {
  await fenk?.stop();
});

/** The F's root in the quick-route page: its material, or null while the F is not shown. */
async function fMaterial(session = fenk) {
  return session.run(
    'quick-route',
    'const f = document.querySelector(\'[role="group"][aria-label="Fenk"]\'); return f ? f.dataset.fenkTheme : null;',
  );
}

/** Hands a folder over as the main window does with the file manager's entry, and waits for the
 * F. */
async function handOver(session = fenk) {
  assert.equal((await session.invoke('main', 'show_quick_route', { files: [folder], source: 'context_menu' })).ok, true);
  return session.waitUntil(() => fMaterial(session), 10_000, 'the floating F');
}

/** The X window of the quick-route page: the program's window 760 x 600 pixels large. */
async function quickRouteWindow(session = fenk) {
  return session.waitUntil(
    async () => {
      const pids = session.programs.map(({ pid }) => String(pid));
      for (const pid of pids) {
        const ids = (await runTool('xdotool', ['search', '--all', '--onlyvisible', '--pid', pid, '']).catch(() => ''))
          .split('\n')
          .filter(Boolean);
        for (const id of ids) {
          const info = await runTool('xwininfo', ['-id', id]);
          if (/Width: 760\b/.test(info) && /Height: 600\b/.test(info)) return { id: Number(id), info };
        }
      }
      return null;
    },
    10_000,
    'the quick-route window at the F size',
  );
}

async function saveScreenshot(name, session = fenk) {
  mkdirSync(screenshots, { recursive: true });
  // WebKit answers a screenshot after the page's next painted frame, and an F at rest paints none:
  // a dot that changes every frame keeps frames coming until the picture is taken.
  await session.run(
    'quick-route',
    `const dot = document.createElement('div');
     dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0';
     document.body.append(dot);
     let on = true;
     const tick = () => {
       if (!dot.isConnected) return;
       dot.style.opacity = (on = !on) ? '0.01' : '0';
       requestAnimationFrame(tick);
     };
     requestAnimationFrame(tick);
     window.__screenshotDot = dot;`,
  );
  try {
    // Should a picture still never come, the test fails instead of waiting for ever.
    const png = await Promise.race([
      (await session.in('quick-route')).takeScreenshot(),
      sleep(15_000, undefined, { ref: false }).then(() => {
        throw new Error(`no screenshot of the quick-route window for ${name} within 15 s`);
      }),
    ]);
    writeFileSync(join(screenshots, name), Buffer.from(png, 'base64'));
  } finally {
    await session.run('quick-route', 'window.__screenshotDot.remove()');
  }
}

test('fenk FOLDER opens the F with the folder by itself', async () => {
  await fenk.waitUntil(() => fMaterial(), 10_000, 'the floating F after the launch');
  const centre = await fenk.run('quick-route', "return document.querySelector('.fenk-f__primary').textContent");
  assert.equal(centre, '1 file');
});

test('Alt+T opens the material chooser; the choice changes the F and is stored', async () => {
  await handOver();
  await saveScreenshot('f-titanium.png');
  const { id } = await quickRouteWindow();
  await runTool('xdotool', ['windowfocus', String(id)]);
  await sleep(200);
  await runTool('xdotool', ['key', 'alt+t']);
  const chooser = await fenk.waitUntil(
    () => fenk.run('quick-route', 'return !!document.querySelector(\'[role="group"][aria-label="F material"]\')'),
    5_000,
    'the material chooser',
  );
  assert.equal(chooser, true);
  // The focus stands on the current material; the next row is Sapphire Glass.
  await runTool('xdotool', ['key', 'Tab', 'Return']);
  await fenk.waitUntil(async () => (await fMaterial()) === 'glass', 5_000, 'the glass material');
  const stored = await fenk.waitUntil(
    async () => {
      const settings = (await fenk.invoke('main', 'get_settings')).value;
      return settings.fTheme === 'glass' ? settings : null;
    },
    5_000,
    'the stored material',
  );
  assert.equal(stored.fTheme, 'glass');
  await saveScreenshot('f-glass.png');
  assert.equal((await fenk.invoke('quick-route', 'set_f_theme', { theme: 'spatial' })).ok, true);
  await fenk.waitUntil(async () => (await fMaterial()) === 'spatial', 5_000, 'the spatial material');
  await saveScreenshot('f-spatial.png');
  assert.equal((await fenk.invoke('quick-route', 'set_f_theme', { theme: 'glass' })).ok, true);
});

test('the chosen material survives a restart', async () => {
  // The session's folders go with it: the settings file waits outside them.
  const keep = mkdtempSync(join(tmpdir(), 'fenk-f-settings-'));
  const settings = join(keep, 'settings.json');
  copyFileSync(join(fenk.dataDir, 'settings.json'), settings);
  const kept = readFileSync(settings, 'utf8');
  await fenk.stop();
  fenk = undefined;
  try {
    fenk = await startWithSettings(settings);
  } finally {
    rmSync(keep, { recursive: true, force: true });
  }
  assert.equal(JSON.parse(kept).fTheme, 'glass');
  await handOver();
  // The page draws the default material until the stored settings have been read.
  await fenk.waitUntil(async () => (await fMaterial()) === 'glass', 5_000, 'the stored material after the restart');
});

test('a destination in the F copies the handed-over folder', async () => {
  await handOver();
  // The destination comes from the recent destinations both pages share.
  await fenk.run('quick-route', `localStorage.setItem('fenk_route_recents', JSON.stringify([arguments[0]]))`, backup);
  await fenk.invoke('main', 'hide_quick_route');
  await handOver();
  await fenk.waitUntil(
    () => fenk.run('quick-route', 'return !!document.querySelector(\'[aria-label="Destinations"] [data-own-sound]\')'),
    5_000,
    'the destination row',
  );
  await fenk.run('quick-route', 'document.querySelector(\'[aria-label="Destinations"] [data-own-sound]\').click()');
  const copied = join(backup, 'album');
  await fenk.waitUntil(
    () => existsSync(join(copied, 'cover.png')) && existsSync(join(copied, 'notes.txt')),
    20_000,
    'the copied folder',
  );
  assert.deepEqual(readdirSync(copied).sort(), ['cover.png', 'notes.txt']);
  assert.equal(readFileSync(join(copied, 'notes.txt'), 'utf8'), 'a line\n');
});

// Last: after real clicks on the F the WebDriver session has been seen to stop answering.
test('a hand-over shows the F cut to its shape: the pointer over a notch reaches the window below', async () => {
  await handOver();
  const { id } = await quickRouteWindow();
  // The region the page asked for is in place once the window reports a shape.
  const shape = await fenk.waitUntil(
    async () => {
      const answer = await runTool('xwininfo', ['-shape', '-id', String(id)]);
      return /Window shape extents/.test(answer) ? answer : null;
    },
    5_000,
    'the shaped window',
  );
  assert.doesNotMatch(shape, /No window shape defined/);
  // Where the window stands once placed.
  await sleep(300);
  const info = await runTool('xwininfo', ['-id', String(id)]);
  const left = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]);
  const top = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]);
  // A click inside an arm (top left) reaches the page; one in the bottom notch between two arms,
  // or just below the F on the side away from the panel, goes to what lies below.
  await fenk.run(
    'quick-route',
    `window.__downs = [];
     document.addEventListener('pointerdown', (e) => window.__downs.push([e.clientX, e.clientY]), true);`,
  );
  const clicksAt = async (x, y) => {
    await runTool('xdotool', ['mousemove', String(left + x), String(top + y), 'click', '1']);
    await sleep(300);
    return fenk.run('quick-route', 'return window.__downs.splice(0).length');
  };
  const diagnosis = `window at (${left}, ${top})\n${shape}`;
  assert.equal(await clicksAt(30, 30), 1, `the arm takes the click; ${diagnosis}`);
  assert.equal(await clicksAt(180, 345), 0, `the bottom notch is cut out; ${diagnosis}`);
  assert.equal(await clicksAt(30, 372), 0, `below the F is cut out; ${diagnosis}`);
});
