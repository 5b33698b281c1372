// One session with the floating F as a user travels it, crossing features: a copy handed over from
// the file manager runs from the F and is paused on Home; the window goes to the tray; a second
// hand-over asks the F for a verified copy, which waits in the queue; a second launch brings the
// paused copy back in the compact panel, where it is resumed; its end starts the verified copy,
// which keeps both files of a name that exists; and its receipt, exported from History, proves
// exactly the files on disk. An export over an existing file is refused and leaves it as it was.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startFenk, writeStoredSettings } from '../support/fenk.js';
import { saveInFileChooser } from '../support/file-chooser.js';
import { filesBelow } from '../support/files.js';
import { entriesOnceThere } from '../support/history.js';
import { pressButton, waitForText } from '../support/home.js';

const BIG = 16 * 1024 * 1024;

let fenk;
let outbox;
let backup;
let other;

before(async () => {
  fenk = await startFenk({
    prepare: (env) => {
      outbox = join(env.HOME, 'Outbox');
      backup = join(env.HOME, 'Backup');
      other = join(env.HOME, 'Other');
      for (const folder of [outbox, backup, other]) mkdirSync(folder, { recursive: true });
      writeFileSync(join(outbox, 'big.bin'), Buffer.alloc(BIG, 0x5a));
      writeFileSync(join(outbox, 'a.txt'), 'incoming a\n');
      writeFileSync(join(outbox, 'b.txt'), 'incoming b\n');
      writeFileSync(join(backup, 'a.txt'), 'existing a\n');
      writeStoredSettings(env, {
        conflictStrategy: 'keep_both',
        speedCapMbps: 4,
        autoSanitize: false,
        runOnStartup: false,
        notificationSounds: false,
        floatingFEnabled: true,
        pinnedDestinations: [backup, other],
      });
      return [];
    },
  });
});
after(async () => {
  await fenk?.stop();
});

const presentation = async () => (await fenk.invoke('main', 'get_presentation')).value?.mode;
const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

/** Hands files over with a second launch and waits until the F shows them (`shown` in its text). */
async function handOver(files, shown) {
  assert.equal(await fenk.secondLaunch(files), 0);
  await fenk.waitUntil(
    async () =>
      (await fenk.run('quick-route', 'return document.visibilityState')) === 'visible' &&
      shown.test(await fenk.run('quick-route', 'return document.body.innerText')),
    10_000,
    `the F with ${shown}`,
  );
}

/** Chooses a destination in the F's Destinations section once it can be chosen. */
async function chooseInF(destination) {
  const row = `[aria-label="Destinations"] button[data-dock-path="${destination}"]`;
  await fenk.waitUntil(
    () => fenk.run('quick-route', 'return !!document.querySelector(arguments[0] + ":not([disabled])")', row),
    10_000,
    `the F's row for ${destination}`,
  );
  await fenk.run('quick-route', 'document.querySelector(arguments[0]).click()', row);
}

test('a verified copy queued from the F behind a paused copy runs after it and its receipt proves the disk', async () => {
  await handOver([join(outbox, 'big.bin')], /1 file/);
  await chooseInF(other);
  await waitForText(fenk, 'main', /Copying to Other/);
  await pressButton(fenk, 'main', 'Pause');
  await waitForText(fenk, 'main', /Paused · Other/);

  // The window goes to the tray; the paused copy waits there.
  await fenk.run('main', 'return window.__FENK_HOST__.close()');
  await fenk.waitUntil(async () => (await presentation()) === 'hidden', 5_000, 'the window to hide');

  await handOver([join(outbox, 'a.txt'), join(outbox, 'b.txt')], /2 files/);
  await fenk.run('quick-route', 'document.querySelector(\'[aria-label="Destinations"] [role="switch"]\').click()');
  await fenk.waitUntil(
    () => fenk.run('quick-route', 'return document.querySelector(\'[aria-label="Destinations"] [role="switch"]\').ariaChecked === "true"'),
    5_000,
    'Verify delivery switched on',
  );
  await chooseInF(backup);
  await waitForText(fenk, 'main', /Copy queued\n2 files will start after the current copy\./);
  assert.equal(await presentation(), 'hidden', 'a queued copy leaves the window where it was');
  assert.deepEqual(filesBelow(backup), ['a.txt']);

  // A second launch shows the window again, compact while the copy waits; Resume ends it.
  assert.equal(await fenk.secondLaunch([]), 0);
  await fenk.waitUntil(async () => (await presentation()) === 'compact', 5_000, 'the compact panel');
  await pressButton(fenk, 'main', 'Resume');

  // Its end starts the verified copy.
  const [big, verified] = await entriesOnceThere(fenk, 2, 30_000);
  assert.deepEqual([big.outcome, big.destination, big.filesCopied], ['copied', other, 1]);
  assert.equal(sha256(join(other, 'big.bin')), sha256(join(outbox, 'big.bin')));
  assert.deepEqual(
    [verified.outcome, verified.destination, verified.filesCopied, verified.receipt.options.verifiedDelivery],
    ['copied', backup, 2, true],
  );
  assert.equal(verified.receipt.verifiedDelivery.complete, true);
  assert.deepEqual(filesBelow(backup), ['a (1).txt', 'a.txt', 'b.txt']);
  assert.equal(readFileSync(join(backup, 'a.txt'), 'utf8'), 'existing a\n');

  // With the copies over, a second launch shows the full window; its History exports the proof.
  assert.equal(await fenk.secondLaunch([]), 0);
  await fenk.waitUntil(async () => (await presentation()) === 'full', 5_000, 'the full window');
  const driver = await fenk.in('main');
  await driver.findElement(By.xpath('//div[@aria-label="Views"]/button[normalize-space()="History"]')).click();
  const receipt = await fenk.waitUntil(
    async () =>
      (
        await driver.findElements(
          By.xpath(`//section[@aria-label="Receipts"]//li[.//*[normalize-space()="${backup}"]]//button[normalize-space()="View receipt"]`),
        )
      )[0],
    10_000,
    "the verified copy's receipt",
  );
  await receipt.click();

  const proof = join(fenk.root, 'home', 'proof.json');
  await pressButton(fenk, 'main', 'Export verified receipt');
  await saveInFileChooser('Export verified receipt', proof);
  await fenk.waitUntil(() => existsSync(proof), 10_000, 'the exported receipt');
  const exported = readFileSync(proof);
  const proven = JSON.parse(exported).files.map(({ relativePath, byteCount, sha256: hash }) => [relativePath, byteCount, hash]);
  assert.deepEqual(proven, [
    ['a (1).txt', 11, sha256(join(backup, 'a (1).txt'))],
    ['b.txt', 11, sha256(join(backup, 'b.txt'))],
  ]);
  assert.equal(sha256(join(backup, 'a (1).txt')), sha256(join(outbox, 'a.txt')));

  // The same name again: the program says so and the file stays as it was.
  await pressButton(fenk, 'main', 'Export verified receipt');
  await saveInFileChooser('Export verified receipt', proof);
  await waitForText(fenk, 'main', /Can't export this receipt\nThat file already exists\. Choose a new name for the receipt\./);
  assert.deepEqual(readFileSync(proof), exported);
});
