// One session on Home as a user travels it, crossing features: a copy asks about two names that
// exist already and each gets another answer, is paused, a hand-over from the file manager meanwhile
// is queued behind it through the picker, and the copy is cancelled, which starts the queued one.
// At every step the views say what is true, and at the end the disk and history.jsonl agree with
// what they said. Then a staged file that went away before its copy: the copy stops while it is
// planned, and nothing is told or recorded as copied.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startFenk, writeStoredSettings } from '../support/fenk.js';
import { filesBelow } from '../support/files.js';
import { entriesOnceThere } from '../support/history.js';
import {
  currentCardText,
  dockButton,
  pressButton,
  showDestinationDock,
  stageThroughChooser,
  waitForText,
} from '../support/home.js';
import { trayTitle } from '../support/tray.js';

const BIG = 40 * 1024 * 1024;

let fenk;
let outbox;
let backup;
let second;

before(async () => {
  // The speed cap keeps the big file under way while the user acts; it is paused at once anyway.
  fenk = await startFenk({
    prepare: (env) => {
      second = join(env.HOME, 'Second');
      mkdirSync(second, { recursive: true });
      writeStoredSettings(env, {
        conflictStrategy: 'prompt',
        speedCapMbps: 4,
        autoSanitize: false,
        runOnStartup: false,
        notificationSounds: false,
        pinnedDestinations: [second],
      });
      return [];
    },
  });
  outbox = join(fenk.root, 'home', 'Outbox');
  backup = join(fenk.root, 'home', 'Backup');
  mkdirSync(outbox);
  mkdirSync(backup);
  writeFileSync(join(outbox, 'a.txt'), 'incoming a\n');
  writeFileSync(join(outbox, 'b.txt'), 'incoming b\n');
  writeFileSync(join(outbox, 'big.bin'), Buffer.alloc(BIG, 0x5a));
  writeFileSync(join(outbox, 'later.txt'), 'handed over later\n');
  writeFileSync(join(outbox, 'kept.txt'), 'still here\n');
  writeFileSync(join(outbox, 'moved away.txt'), 'gone before the copy\n');
  writeFileSync(join(backup, 'a.txt'), 'existing a\n');
  writeFileSync(join(backup, 'b.txt'), 'existing b\n');
});
after(async () => {
  await fenk?.stop();
});

const queueText = () =>
  fenk.run('main', 'return document.querySelector("section[aria-label=\\"Next up\\"]")?.innerText ?? ""');

test('conflicts answered, a hand-over queued behind a paused copy, and a cancel that starts it', async () => {
  await showDestinationDock(fenk, backup);
  await stageThroughChooser(fenk, backup, [
    { path: join(outbox, 'a.txt') },
    { path: join(outbox, 'b.txt') },
    { path: join(outbox, 'big.bin') },
  ]);
  await (await fenk.in('main')).findElement(By.css(dockButton(backup))).click();

  // Each name that exists is asked about in turn; nothing is overwritten while the card asks.
  await waitForText(fenk, 'main', /a\.txt is already in Backup/);
  await pressButton(fenk, 'main', 'Skip this file');
  const asked = await waitForText(fenk, 'main', /b\.txt is already in Backup/);
  assert.match(asked, /1 file already copied · nothing has been overwritten/);
  await pressButton(fenk, 'main', 'Keep both');

  await waitForText(fenk, 'main', /Copying to Backup/);
  await pressButton(fenk, 'main', 'Pause');
  // The engine sends the finished files as it pauses; the page merges them on its next beat,
  // which can come after the card says paused.
  await waitForText(fenk, 'main', /Paused · Backup[\s\S]*1 copied · 1 skipped · 0 failed · of 3 files/);
  await fenk.waitUntil(async () => /^Transferring \d+% — Paused$/.test((await trayTitle()) ?? ''), 5_000, 'the tray to say paused');

  // A hand-over while the copy is paused opens the picker; its choice waits in the queue.
  assert.equal(await fenk.secondLaunch([join(outbox, 'later.txt')]), 0);
  const picker = await fenk.in('quick-route');
  const dock = await fenk.waitUntil(
    async () => {
      const found = await picker.findElements(By.css(dockButton(second)));
      return found.length === 1 && (await found[0].isEnabled()) ? found[0] : null;
    },
    10_000,
    'the pinned dock in the picker',
  );
  await dock.click();
  await fenk.waitUntil(async () => /1 batch waiting/.test(await queueText()), 5_000, 'the queued batch on Home');
  assert.match(await queueText(), new RegExp(`${second}\\n1 item · Size unknown`));
  assert.match(await currentCardText(fenk), /Paused · Backup/, 'the paused copy stays paused');
  assert.deepEqual(filesBelow(second), []);

  await pressButton(fenk, 'main', 'Resume');
  await waitForText(fenk, 'main', /Copying to Backup/);
  await pressButton(fenk, 'main', 'Cancel');

  // The cancel ends the copy and the queued batch runs to its end.
  await waitForText(fenk, 'main', /1 file copied to Second/, 30_000);
  assert.equal(await queueText(), '');
  assert.deepEqual(filesBelow(second), ['later.txt']);
  assert.equal(readFileSync(join(second, 'later.txt'), 'utf8'), 'handed over later\n');
  // The skipped name kept its file, the kept one got a numbered name, and the cancelled file left
  // nothing behind: no part of it under its name or as a stage.
  assert.deepEqual(filesBelow(backup), ['a.txt', 'b (1).txt', 'b.txt']);
  assert.equal(readFileSync(join(backup, 'a.txt'), 'utf8'), 'existing a\n');
  assert.equal(readFileSync(join(backup, 'b.txt'), 'utf8'), 'existing b\n');
  assert.equal(readFileSync(join(backup, 'b (1).txt'), 'utf8'), 'incoming b\n');

  // Each copy is recorded once, with what happened to each of its files.
  const [cancelled, queued] = await entriesOnceThere(fenk, 2);
  assert.deepEqual(
    {
      outcome: cancelled.outcome,
      destination: cancelled.destination,
      totalFiles: cancelled.totalFiles,
      filesCopied: cancelled.filesCopied,
      filesSkipped: cancelled.filesSkipped,
      filesErrored: cancelled.filesErrored,
    },
    { outcome: 'cancelled', destination: backup, totalFiles: 3, filesCopied: 1, filesSkipped: 1, filesErrored: 0 },
  );
  assert.ok(cancelled.totalBytes < BIG, `a cancelled copy counts only the bytes it wrote: ${cancelled.totalBytes}`);
  assert.deepEqual(
    cancelled.receipt.items.map(({ name, status }) => [name, status]),
    [
      ['a.txt', 'skipped'],
      ['b.txt', 'copied'],
      ['big.bin', 'cancelled'],
    ],
  );
  assert.deepEqual(
    [queued.outcome, queued.sources, queued.destination, queued.filesCopied],
    ['copied', [join(outbox, 'later.txt')], second, 1],
  );

  // History tells the same.
  await (await fenk.in('main')).findElement(By.xpath('//div[@aria-label="Views"]/button[normalize-space()="History"]')).click();
  const history = await waitForText(fenk, 'main', /1 file → Second/);
  assert.match(history, /3 files → Backup\n[^\n]* · cancelled · /);
  assert.match(history, /1 file → Second\n[^\n]* · 18 B · copied · /);
  assert.match(history, /1 copied · 1 skipped · 0 failed · 1 cancelled/);
});

test('a staged file that went away before the copy stops it with nothing copied, and says so', async () => {
  await pressButton(fenk, 'main', 'Home');
  await pressButton(fenk, 'main', 'Dismiss');
  const elsewhere = join(fenk.root, 'home', 'Elsewhere');
  mkdirSync(elsewhere);
  await showDestinationDock(fenk, elsewhere);
  await stageThroughChooser(fenk, elsewhere, [
    { path: join(outbox, 'kept.txt') },
    { path: join(outbox, 'moved away.txt') },
  ]);
  rmSync(join(outbox, 'moved away.txt'));
  await (await fenk.in('main')).findElement(By.css(dockButton(elsewhere))).click();

  const stopped = await waitForText(fenk, 'main', /Source not found/);
  assert.match(stopped, /Fenk couldn't copy moved away\.txt: Source not found\./);
  assert.doesNotMatch(stopped, /[1-9]\d* files? finished before it stopped/);
  assert.deepEqual(filesBelow(elsewhere), []);
  const [, , failed] = await entriesOnceThere(fenk, 3);
  assert.deepEqual(
    [failed.outcome, failed.destination, failed.filesCopied, failed.filesErrored, failed.errorMessage],
    ['error', elsewhere, 0, 1, 'Source not found'],
  );
});
