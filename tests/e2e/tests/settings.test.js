// Settings changed in the dialog, as a user changes them, reach settings.json and are
// what the program shows after it was ended and started again on the same folders; the
// appearance chosen in the main window reaches the quick-route window at once and both after
// a restart; the floating F switch decides how the next hand-over shows; and a file routed by
// a rule at launch is copied with the stored Privacy Guard default.

import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startFenk, writeStoredSettings } from '../support/fenk.js';
import { entriesOnceThere } from '../support/history.js';

let fenk;
after(async () => {
  await fenk?.stop();
});

const SWITCH = (label) => By.xpath(`//button[@role="switch"][@aria-labelledby=//p[normalize-space()="${label}"]/@id]`);

async function openSettings(category) {
  const driver = await fenk.in('main');
  // The title bar's gear, once the page has drawn it; an open dialog covers it.
  const gear = await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath('//button[@aria-label="Settings"]')))[0],
    10_000,
    'the Settings button',
  );
  if ((await driver.findElements(By.xpath('//*[@role="dialog"][@aria-label="Settings"]'))).length === 0) await gear.click();
  const tab = await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath(`//button[@role="tab"][normalize-space()="${category}"]`)))[0],
    10_000,
    'the Settings dialog',
  );
  await tab.click();
  return driver;
}

const openCopyingSettings = () => openSettings('Copying');

/** The appearance a window's page shows. */
const appearance = (label) => fenk.run(label, 'return document.documentElement.dataset.theme');

function readSettingsFile() {
  const file = join(fenk.dataDir, 'settings.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

test('settings changed in the dialog are saved and survive a restart', async () => {
  fenk = await startFenk();
  // The appearance is the pages' own: chosen in the main window, the other window follows.
  assert.equal(await appearance('quick-route'), 'light');
  let driver = await openSettings('Appearance');
  await driver.findElement(By.xpath('//*[@role="radio"][.//*[normalize-space()="Dark"]]')).click();
  await fenk.waitUntil(async () => (await appearance('quick-route')) === 'dark', 5_000, 'the other window dark');
  driver = await fenk.in('main');
  await driver.findElement(By.xpath('//button[@role="tab"][normalize-space()="Copying"]')).click();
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

  assert.equal(await appearance('main'), 'dark');
  assert.equal(await appearance('quick-route'), 'dark');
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

test('the floating F switch turned on in the dialog decides how the next hand-over shows', async () => {
  const file = join(fenk.env.HOME, 'handed over.txt');
  writeFileSync(file, 'handed over');
  const driver = await openSettings('File manager & shortcut');
  await driver.findElement(SWITCH('Use the floating F (preview)')).click();
  await driver.findElement(By.xpath('//button[@aria-label="Close settings"]')).click();
  await fenk.waitUntil(() => readSettingsFile()?.floatingFEnabled === true, 5_000, 'the switch saved');

  assert.equal(await fenk.secondLaunch([file]), 0);
  // The F takes the route over once it shows.
  const centre = () =>
    fenk.run(
      'quick-route',
      `const f = document.querySelector('[role="group"][aria-label="Fenk"]');
       return f && document.visibilityState === 'visible' ? document.querySelector('.fenk-f__primary')?.textContent : null;`,
    );
  await fenk.waitUntil(async () => (await centre()) === '1 file', 10_000, 'the floating F with the handed-over file').catch(
    async (error) => {
      throw new Error(`${error.message}: the F shows ${await centre()}`);
    },
  );
  assert.equal(await fenk.run('quick-route', 'return document.querySelector("h1")'), null, 'no picker');
});

test('a file a routing rule sends on at launch is copied with the stored Privacy Guard default', async () => {
  await fenk?.stop();
  let file;
  let notes;
  fenk = await startFenk({
    prepare: (env) => {
      // Privacy Guard copies a file that is no photo as it is.
      file = join(env.HOME, 'notes.txt');
      writeFileSync(file, 'a line\n');
      notes = join(env.HOME, 'Notes');
      mkdirSync(notes);
      writeStoredSettings(env, {
        conflictStrategy: 'prompt',
        speedCapMbps: 0,
        autoSanitize: true,
        runOnStartup: false,
        notificationSounds: false,
        routingRules: [{ extension: 'txt', destination: notes }],
      });
      return [file];
    },
  });
  // The main window stays hidden: the rule starts the copy without asking.
  const [entry] = await entriesOnceThere(fenk, 1, 15_000);
  assert.equal(entry.destination, notes);
  assert.equal(entry.privacyGuardEnabled, true, JSON.stringify(entry.receipt?.options));
  assert.equal(entry.outcome, 'copied');
  assert.equal(readFileSync(join(notes, 'notes.txt'), 'utf8'), 'a line\n');
});
