// Settings changed in the dialog, as a user changes them, reach settings.json and are
// what the program shows after it was ended and started again on the same folders.

import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startFenk } from '../support/fenk.js';

let fenk;
after(async () => {
  await fenk?.stop();
});

const SWITCH = (label) => By.xpath(`//button[@role="switch"][@aria-labelledby=//p[normalize-space()="${label}"]/@id]`);

async function openCopyingSettings() {
  const driver = await fenk.in('main');
  // The title bar's gear, once the page has drawn it.
  const gear = await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath('//button[@aria-label="Settings"]')))[0],
    10_000,
    'the Settings button',
  );
  await gear.click();
  const tab = await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath('//button[@role="tab"][normalize-space()="Copying"]')))[0],
    10_000,
    'the Settings dialog',
  );
  await tab.click();
  return driver;
}

function readSettingsFile() {
  const file = join(fenk.dataDir, 'settings.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

test('settings changed in the dialog are saved and survive a restart', async () => {
  fenk = await startFenk();
  let driver = await openCopyingSettings();
  const keepAwake = await driver.findElement(SWITCH('Keep the PC awake while copying'));
  const wasAwake = (await keepAwake.getAttribute('aria-checked')) === 'true';
  await keepAwake.click();
  await driver.findElement(SWITCH('Limit copy speed')).click();
  const speed = await fenk.waitUntil(
    async () => (await driver.findElements(By.css('input[aria-label="Speed limit in MB/s"]')))[0],
    5_000,
    'the speed field',
  );
  // A double click selects the figure, and typing replaces it: a select-all chord does not
  // reach the field through this driver, and an emptied field takes its smallest value.
  await driver.actions().doubleClick(speed).sendKeys('250').perform();

  // Saved once the changes stop.
  const saved = await fenk.waitUntil(
    () => {
      const settings = readSettingsFile();
      return settings?.speedCapMbps === 250 && settings.keepAwake === !wasAwake ? settings : null;
    },
    10_000,
    'settings.json to hold the changes',
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(readSettingsFile())}`);
  });
  assert.equal(saved.speedCapMbps, 250);

  const root = fenk.root;
  await fenk.stop({ keepFolders: true });
  fenk = await startFenk({ root });

  const stored = await fenk.invoke('main', 'get_settings');
  assert.equal(stored.ok, true, JSON.stringify(stored));
  assert.equal(stored.value.speedCapMbps, 250);
  assert.equal(stored.value.keepAwake, !wasAwake);
  driver = await openCopyingSettings();
  assert.equal(
    await driver.findElement(SWITCH('Keep the PC awake while copying')).getAttribute('aria-checked'),
    String(!wasAwake),
  );
  assert.equal(await driver.findElement(By.css('input[aria-label="Speed limit in MB/s"]')).getAttribute('value'), '250');
});
