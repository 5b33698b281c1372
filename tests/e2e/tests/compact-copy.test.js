// A copy that runs while the main window is hidden, as a user who closed it to the tray
// would have it: the name conflict brings the window back small (the compact card), R
// answers it, and meanwhile the tray's title and the launcher's progress follow the
// copy. Then on disk: the existing file was replaced by the incoming one.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { runTool, startFenk, writeStoredSettings } from '../support/fenk.js';
import { dockButton, showDestinationDock, stageThroughChooser } from '../support/home.js';
import { trayTitle } from '../support/tray.js';

let fenk;
let outbox;
let destination;
let launcher;
let launcherLines = '';

before(async () => {
  // A speed cap keeps the big file under way for about two seconds, so the copy has reported its
  // progress when it reaches the conflict, however fast the disk takes the bytes.
  fenk = await startFenk({
    prepare: (env) => {
      writeStoredSettings(env, {
        conflictStrategy: 'prompt',
        speedCapMbps: 24,
        autoSanitize: false,
        runOnStartup: false,
        notificationSounds: false,
      });
      return [];
    },
  });
  outbox = join(fenk.root, 'home', 'Outbox');
  destination = join(fenk.root, 'home', 'Backup');
  mkdirSync(outbox);
  writeFileSync(join(outbox, 'big.bin'), Buffer.alloc(48 * 1024 * 1024, 0x5a));
  writeFileSync(join(outbox, 'report.txt'), 'the incoming report\n');
  mkdirSync(destination);
  writeFileSync(join(destination, 'report.txt'), 'the old report\n');
  // The launcher's progress is a signal on the session bus that any launcher may read.
  launcher = spawn('dbus-monitor', ['--session', "type='signal',interface='com.canonical.Unity.LauncherEntry'"], {
    env: fenk.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  launcher.stdout.on('data', (chunk) => (launcherLines += chunk));
});
after(async () => {
  launcher?.kill('SIGTERM');
  await fenk?.stop();
});

const presentation = async () => (await fenk.invoke('main', 'get_presentation')).value?.mode;
const cardText = () =>
  fenk.run('main', 'return document.querySelector("[aria-label=\\"Fenk transfer\\"]")?.innerText ?? ""');

test('a copy in the hidden window shows its conflict in the compact card, R replaces the file, and the tray and launcher follow', async () => {
  const driver = await fenk.in('main');
  // The pointer stays off the card, which would otherwise hold it open.
  await runTool('xdotool', ['mousemove', '0', '0']);
  await showDestinationDock(fenk, destination);
  // The big file first, so the copy is under way when it reaches the conflict.
  await stageThroughChooser(fenk, destination, [{ path: join(outbox, 'big.bin') }, { path: join(outbox, 'report.txt') }]);

  // Closing the window only hides it; the copy then starts from the hidden page.
  await fenk.run('main', 'return window.__FENK_HOST__.close()');
  await fenk.waitUntil(async () => (await presentation()) === 'hidden', 5_000, 'the window to hide');
  await fenk.run('main', 'document.querySelector(arguments[0]).click()', dockButton(destination));

  const conflict = await fenk.waitUntil(
    async () => {
      const text = await cardText();
      return /report\.txt is already in Backup/.test(text) ? text : null;
    },
    20_000,
    'the conflict in the compact card',
  );
  assert.match(conflict, /Needs your decision/);
  assert.equal(await presentation(), 'compact');
  assert.equal(await fenk.run('main', 'return window.innerWidth'), 440);
  // The card is taller than the running copy's was: the window grows to the whole card.
  await fenk.waitUntil(
    () =>
      fenk.run(
        'main',
        `const card = document.querySelector('[aria-label="Fenk transfer"]');
         return card.scrollHeight <= card.clientHeight && Math.ceil(card.getBoundingClientRect().height) === window.innerHeight;`,
      ),
    5_000,
    'the whole conflict card in the window',
  );
  assert.equal(await fenk.run('main', 'return document.documentElement.classList.contains("fc-mode")'), true);
  const waiting = await fenk.waitUntil(
    async () => {
      const title = await trayTitle();
      return /^Transferring \d+% — Paused$/.test(title ?? '') ? title : null;
    },
    5_000,
    'the tray to show the waiting copy',
  );
  assert.ok(waiting);

  // WebKitWebDriver now and then refuses a key action on the window it has just shown,
  // with an empty error; the key is pressed again while the conflict still waits.
  for (let attempt = 1; ; attempt++) {
    try {
      await driver.actions().sendKeys('r').perform();
      break;
    } catch (refusal) {
      if (attempt === 3 || !/report\.txt is already in Backup/.test(await cardText())) throw refusal;
    }
  }
  await fenk.waitUntil(async () => /Copied 2 items to Backup/.test(await cardText()), 20_000, 'the copy to end');
  assert.equal(readFileSync(join(destination, 'report.txt'), 'utf8'), 'the incoming report\n');
  assert.equal(readFileSync(join(destination, 'big.bin')).length, 48 * 1024 * 1024);

  // Left alone, the finished card goes away and the window with it.
  await fenk.waitUntil(async () => (await presentation()) === 'hidden', 8_000, 'the card to dismiss itself');
  await fenk.waitUntil(async () => (await trayTitle()) === 'Fenk — Transfer complete', 5_000, 'the tray to tell the end');

  // The launcher saw the copy waiting at the conflict and its end.
  await fenk.waitUntil(() => /progress-visible"\s+variant\s+boolean false/.test(launcherLines), 5_000, 'the launcher to hear the end');
  assert.match(launcherLines, /string "application:\/\/fenk\.desktop"/);
  assert.match(launcherLines, /progress-visible"\s+variant\s+boolean true/);
  assert.match(launcherLines, /"progress"\s+variant\s+double 0\.\d+/);
});
