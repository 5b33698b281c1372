// "Retry failed" on a receipt, as a user meets it: a copy stops at a file its destination
// folder refuses (the folder is immutable, which stops root too), the cause is removed,
// and the receipt in History copies the failed file, byte for byte, where it belongs; the
// retry is recorded as a copy of its own that names its retry batch.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { runTool, startFenk } from '../support/fenk.js';
import { filesBelow, writeFiles } from '../support/files.js';
import { entriesOnceThere } from '../support/history.js';
import { copyWithDock, currentCardText, showDestinationDock, stageThroughChooser } from '../support/home.js';

let fenk;
let outbox;
let destination;
let frozen;
let cannotFreeze;

const SOURCES = {
  'notes.txt': 'first line\nsecond line\n',
  'Album/inside/photo.jpg': Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 37) % 256)),
};

const setImmutable = (folder, on) => runTool('chattr', [on ? '+i' : '-i', folder]);

before(async () => {
  fenk = await startFenk();
  outbox = join(fenk.root, 'home', 'Outbox');
  destination = join(fenk.root, 'home', 'Backup');
  writeFiles(outbox, SOURCES);
  // The folder the photo belongs in is there already and takes no new file.
  const folder = join(destination, 'Album', 'inside');
  mkdirSync(folder, { recursive: true });
  try {
    await setImmutable(folder, true);
    frozen = folder;
  } catch (error) {
    cannotFreeze = `chattr +i is not available here (needs ext4 or the like and CAP_LINUX_IMMUTABLE): ${error.message}`;
  }
});
after(async () => {
  if (frozen) await setImmutable(frozen, false).catch(() => {});
  await fenk?.stop();
});

test('a receipt retries the file that failed once its cause is gone', async (t) => {
  if (cannotFreeze) return t.skip(cannotFreeze);
  await showDestinationDock(fenk, destination);
  await stageThroughChooser(fenk, destination, [
    { path: join(outbox, 'notes.txt') },
    { path: join(outbox, 'Album'), folder: true },
  ]);
  const stopped = await copyWithDock(fenk, destination, /\nRetry\n/);
  assert.match(stopped, /notes\.txt\nCopied\nphoto\.jpg\nNot copied/);
  assert.ok(!existsSync(join(destination, 'Album', 'inside', 'photo.jpg')), stopped);
  assert.deepEqual(filesBelow(destination), ['notes.txt']);

  // The copy's receipt names the failed file; the program's own record of it too.
  const [first] = await entriesOnceThere(fenk, 1);
  assert.equal(first.outcome, 'error');
  assert.deepEqual(first.receipt.failed.map((row) => row.relativeOutputPath), ['Album/inside/photo.jpg']);
  assert.equal(first.receipt.canRetryFailed, true);
  assert.deepEqual(
    first.nativeFailed.entries.map((entry) => [entry.source, entry.relativeOutputPath]),
    [[join(outbox, 'Album', 'inside', 'photo.jpg'), 'Album/inside/photo.jpg']],
  );

  await setImmutable(frozen, false);
  frozen = null;

  const driver = await fenk.in('main');
  await driver.findElement(By.xpath('//div[@aria-label="Views"]/button[normalize-space()="History"]')).click();
  const receipts = await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath('//section[@aria-label="Receipts"]')))[0],
    10_000,
    'the Receipts panel',
  );
  const retry = await fenk.waitUntil(
    async () => (await receipts.findElements(By.xpath('.//li//button[normalize-space()="Retry 1 failed"]')))[0],
    10_000,
    "the receipt's retry button",
  );
  assert.equal(await retry.isEnabled(), true);
  await retry.click();

  // The retry is a copy of its own, recorded with the batch it was prepared as.
  const [, retried] = await entriesOnceThere(fenk, 2, 30_000);
  const { outcome, sources, filesCopied } = retried;
  assert.deepEqual(
    { outcome, sources, destination: retried.destination, filesCopied },
    {
      outcome: 'copied',
      sources: [join(outbox, 'Album', 'inside', 'photo.jpg')],
      destination: join(destination, 'Album', 'inside'),
      filesCopied: 1,
    },
  );
  assert.match(retried.receipt.options.retryBatchId, new RegExp(`^retry-${first.id}-\\d+$`));

  assert.deepEqual(filesBelow(destination), ['Album/inside/photo.jpg', 'notes.txt']);
  for (const [name, bytes] of Object.entries(SOURCES)) {
    assert.deepEqual(readFileSync(join(destination, name)), Buffer.from(bytes), name);
  }

  // The retry runs on Home's card; back in History, the panel shows its receipt above the
  // stopped copy's.
  await fenk.waitUntil(
    async () => /1 file copied to inside/.test(await currentCardText(fenk)),
    10_000,
    "the retry's card",
  );
  await driver.findElement(By.xpath('//div[@aria-label="Views"]/button[normalize-space()="History"]')).click();
  const words = await fenk.waitUntil(
    async () => {
      const texts = await fenk.run(
        'main',
        'return [...document.querySelectorAll(arguments[0])].map((row) => row.innerText)',
        'section[aria-label="Receipts"] > ul > li',
      );
      return texts.length === 2 ? texts : null;
    },
    10_000,
    'both receipts in the panel',
  ).catch(async (error) => {
    throw new Error(`${error.message}: ${await fenk.run('main', 'return document.body.innerText')}`);
  });
  assert.match(words[0], /^Copied\n/);
  assert.match(words[0], /\n1 copied · 0 skipped · 0 failed\n/);
  assert.match(words[1], /^Partly copied\n/);
  assert.match(words[1], /\n1 copied · 0 skipped · 1 failed\n/);
});
