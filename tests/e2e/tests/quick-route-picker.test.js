// The quick-route picker in the real program: a hand-over from the file manager shows it,
// choosing a dock there copies the folder through the main window, and the main window's
// page can show it with files or with none. A screenshot of the
// picker is written for a look by eye.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startFenk, writeStoredSettings } from '../support/fenk.js';

const screenshots = process.env.FENK_E2E_SCREENSHOTS ?? join(import.meta.dirname, '../test-results');

let fenk;
let album;
let backup;
before(async () => {
  fenk = await startFenk({
    prepare: (env) => {
      album = join(env.HOME, 'album');
      backup = join(env.HOME, 'Backup');
      mkdirSync(join(album, 'june'), { recursive: true });
      writeFileSync(join(album, 'cover.jpg'), Buffer.alloc(5000, 0x5a));
      writeFileSync(join(album, 'june', 'day one.jpg'), 'a photo');
      mkdirSync(backup);
      const settings = {
        conflictStrategy: 'prompt',
        speedCapMbps: 0,
        autoSanitize: false,
        runOnStartup: false,
        notificationSounds: false,
        pinnedDestinations: [backup],
      };
      writeStoredSettings(env, settings);
      return [album];
    },
  });
});
after(async () => {
  await fenk?.stop();
});

/** The picker's title once it shows a route, else null. */
const pickerTitle = () =>
  fenk.run('quick-route', 'const h = document.querySelector("h1"); return h ? h.textContent : null');

const pageVisible = (label) => fenk.run(label, 'return document.visibilityState === "visible"');

test('a hand-over of a folder shows the picker, and choosing a dock copies the folder there', async () => {
  const title = await fenk.waitUntil(
    async () => ((await pickerTitle()) === 'Send 1 folder to Fenk' ? 'shown' : null),
    15_000,
    'the picker with the handed-over folder',
  );
  assert.equal(title, 'shown');
  assert.equal(await pageVisible('quick-route'), true);
  assert.equal((await fenk.invoke('main', 'get_presentation')).value.mode, 'hidden');

  const driver = await fenk.in('quick-route');
  const dock = await fenk.waitUntil(
    async () => {
      const found = await driver.findElements(By.css(`button[data-dock-path="${backup}"]`));
      return found.length === 1 && (await found[0].isEnabled()) ? found[0] : null;
    },
    10_000,
    'the pinned dock, checked',
  );
  mkdirSync(screenshots, { recursive: true });
  writeFileSync(join(screenshots, 'quick-route-picker.png'), await driver.takeScreenshot(), 'base64');

  await dock.click();
  const copied = join(backup, 'album', 'june', 'day one.jpg');
  await fenk.waitUntil(() => existsSync(copied) || null, 15_000, 'the copied folder');
  assert.equal(readFileSync(copied, 'utf8'), 'a photo');
  assert.deepEqual(readFileSync(join(backup, 'album', 'cover.jpg')), Buffer.alloc(5000, 0x5a));
  await fenk.waitUntil(async () => !(await pageVisible('quick-route')) || null, 5_000, 'the picker hidden');
});

test('the main page shows the picker with files, and with none', async () => {
  const file = join(album, 'cover.jpg');
  const shown = await fenk.invoke('main', 'show_quick_route', { files: [file], source: 'hotkey' });
  assert.deepEqual(shown, { ok: true, value: null });
  await fenk.waitUntil(
    async () => ((await pickerTitle()) === 'Send 1 item to Fenk' ? true : null),
    5_000,
    'the picker with the file',
  );
  const sourceLine = await fenk.run('quick-route', 'return document.querySelector("header p").textContent');
  assert.equal(sourceLine, 'Opened via the Alt+C hotkey');
  assert.equal(await pageVisible('quick-route'), true);

  // Escape dismisses the picker, which hides its window.
  await fenk.record('main', 'quick-route-dismissed');
  const driver = await fenk.in('quick-route');
  await driver.actions().keyDown('\uE00C').keyUp('\uE00C').perform();
  await fenk.waitUntil(async () => (await fenk.heard('main', 'quick-route-dismissed')).length || null, 5_000, 'the dismissal');
  await fenk.waitUntil(async () => !(await pageVisible('quick-route')) || null, 5_000, 'the picker hidden');

  // Shown with no files, the picker says so and offers only Close.
  assert.deepEqual(await fenk.invoke('main', 'show_quick_route', { files: [], source: 'context_menu' }), {
    ok: true,
    value: null,
  });
  await fenk.waitUntil(
    async () => ((await pickerTitle()) === 'No files detected' ? true : null),
    5_000,
    'the empty picker',
  );
  const buttons = await fenk.run('quick-route', 'return [...document.querySelectorAll("button")].map((b) => b.textContent)');
  assert.deepEqual(buttons, ['Close']);
  await fenk.invoke('main', 'hide_quick_route');
});
