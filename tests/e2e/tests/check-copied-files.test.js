// "Check copied files" on the card of a finished copy, against a ClamAV daemon of the
// test's own that the program finds through its test hook: the dialog lists the files the
// copy wrote, and the installed antivirus's check says the clean copy holds no threat and
// names the EICAR test file of the next copy, and only that file.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { EICAR, startClamd } from '../support/clamd.js';
import { startFenk } from '../support/fenk.js';
import { copyWithDock, showDestinationDock, stageThroughChooser } from '../support/home.js';

let clamd;
let fenk;
let outbox;
let destination;

before(async () => {
  clamd = await startClamd();
  fenk = await startFenk({
    prepare: (env) => {
      env.FENK_TEST_CLAMD_CONF = clamd.settingsFile;
      return [];
    },
  });
  outbox = join(fenk.root, 'home', 'Outbox');
  mkdirSync(outbox);
  writeFileSync(join(outbox, 'report.txt'), 'a plain report\n');
  writeFileSync(join(outbox, 'notes.txt'), 'plain notes\n');
  writeFileSync(join(outbox, 'eicar.com'), EICAR);
  destination = join(fenk.root, 'home', 'Backup');
  mkdirSync(destination);
  await showDestinationDock(fenk, destination);
});
after(async () => {
  await fenk?.stop();
  await clamd?.stop();
});

/** Opens the dialog from the finished card, runs the antivirus check and closes it again. */
async function checkCopiedFiles() {
  const driver = await fenk.in('main');
  const card = await driver.findElement(By.xpath('//section[@aria-label="Current transfer"]'));
  await card.findElement(By.xpath('.//button[normalize-space()="Check copied files"]')).click();
  const dialog = await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath('//div[@role="dialog"][.//h2="Check copied files"]')))[0],
    10_000,
    'the Check copied files dialog',
  );
  const list = await fenk.waitUntil(
    async () => (await dialog.findElements(By.xpath('.//ul[@aria-label="Copied files"]')))[0],
    10_000,
    "the copy's files in the dialog",
  );
  const names = [];
  for (const name of await list.findElements(By.xpath('./li/div/p[1]'))) {
    names.push(await name.getAttribute('textContent'));
  }

  const antivirus = await dialog.findElement(By.xpath('.//section[@aria-label="Installed antivirus"]'));
  await antivirus.findElement(By.xpath('.//button[normalize-space()="Check with installed antivirus"]')).click();
  const sentence = await fenk.waitUntil(
    async () => {
      const said = await antivirus.findElements(By.xpath('.//p[@role="status" or @role="alert"]'));
      return said.length > 0 ? said[0].getText() : null;
    },
    20_000,
    "the antivirus check's answer",
  );
  await dialog.findElement(By.xpath('.//button[@aria-label="Close"]')).click();
  await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath('//div[@role="dialog"]'))).length === 0,
    5_000,
    'the dialog to close',
  );
  return { names, sentence };
}

test('a clean copy: the installed antivirus reports no threat in its file', async () => {
  await stageThroughChooser(fenk, destination, [{ path: join(outbox, 'report.txt') }]);
  await copyWithDock(fenk, destination, /copied to Backup/);
  assert.deepEqual(await checkCopiedFiles(), {
    names: ['report.txt'],
    // Without real-time protection (clamonacc) the daemon is not named as the provider.
    sentence: 'Your antivirus reported no threat in 1 file.',
  });
});

test('a copy holding the EICAR test file: the check names that file alone', async () => {
  const picks = [{ path: join(outbox, 'notes.txt') }, { path: join(outbox, 'eicar.com') }];
  await stageThroughChooser(fenk, destination, picks);
  await copyWithDock(fenk, destination, /2 files copied to Backup/);
  // The new copy's files replace the first copy's.
  assert.deepEqual(await checkCopiedFiles(), {
    names: ['eicar.com', 'notes.txt'],
    sentence: 'Your antivirus reported a threat in eicar.com.',
  });
});
