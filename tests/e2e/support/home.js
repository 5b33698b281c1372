// Home's main road as a user travels it: a destination shown as a dock, files and folders
// staged through GTK's own file chooser (Ctrl+O, Ctrl+Shift+O), a press on the dock, and
// the copy's end as the card shows it.

import { basename } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { chooseInFileChooser } from './file-chooser.js';

/** The CSS selector of the dock of `destination` on Home. */
export const dockButton = (destination) => `button[data-dock-path="${destination}"]`;

/**
 * Shows `destination` as a dock on Home: the pages keep the recent destinations in their
 * local storage and show them as docks when they load.
 */
export async function showDestinationDock(fenk, destination) {
  const driver = await fenk.in('main');
  if (!(await fenk.run('main', 'return document.getElementById("root") !== null'))) {
    throw new Error("the program shows the tests' own page: build the front end first (scripts/ui-build)");
  }
  await fenk.run('main', 'localStorage.setItem("fenk_route_recents", JSON.stringify([arguments[0]]))', destination);
  await driver.navigate().refresh();
  await fenk.waitUntil(
    () => fenk.run('main', 'return document.querySelector(arguments[0]) !== null', dockButton(destination)),
    10_000,
    'the destination dock',
  );
}

/**
 * Stages each of `picks` ({path, folder}) through the file chooser, in order, and waits
 * until the dock of `destination` offers to copy them all.
 */
export async function stageThroughChooser(fenk, destination, picks) {
  const driver = await fenk.in('main');
  for (const [i, { path, folder = false }] of picks.entries()) {
    const keys = folder ? [Key.CONTROL, Key.SHIFT] : [Key.CONTROL];
    const press = driver.actions();
    for (const key of keys) press.keyDown(key);
    press.sendKeys('o');
    for (const key of [...keys].reverse()) press.keyUp(key);
    await press.perform();
    await chooseInFileChooser(folder ? 'Add folders to copy' : 'Add files to copy', path);
    await fenk.waitUntil(
      async () => {
        const label = await fenk.run(
          'main',
          'return document.querySelector(arguments[0])?.getAttribute("aria-label")',
          dockButton(destination),
        );
        return label?.startsWith(`Copy ${i + 1} file${i === 0 ? '' : 's'} to ${basename(destination)}`);
      },
      10_000,
      `${path} to be staged`,
    );
  }
}

/** The text of the card of the current copy on Home. */
export function currentCardText(fenk) {
  return fenk.run('main', 'return document.querySelector("section[aria-label=\\"Current transfer\\"]")?.innerText ?? ""');
}

/** Presses the dock of `destination` and waits until the card's text matches `ending`; answers that text. */
export async function copyWithDock(fenk, destination, ending, limitMs = 30_000) {
  const driver = await fenk.in('main');
  await driver.findElement(By.css(dockButton(destination))).click();
  return fenk.waitUntil(
    async () => {
      const text = await currentCardText(fenk);
      return ending.test(text) ? text : null;
    },
    limitMs,
    `the copy's card to say ${ending}`,
  );
}

/**
 * Presses the button named `name` (its text) in a window's page once a user could: it is there,
 * enabled and not covered by anything else (a toast on its way out, say).
 */
export async function pressButton(fenk, label, name, limitMs = 10_000) {
  const driver = await fenk.in(label);
  const button = await fenk.waitUntil(
    async () => {
      const [found] = await driver.findElements(By.xpath(`//button[normalize-space()="${name}"]`));
      if (!found || !(await found.isEnabled())) return null;
      const uncovered = await driver.executeScript(
        `arguments[0].scrollIntoView({ block: 'nearest' });
         const box = arguments[0].getBoundingClientRect();
         const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
         return top !== null && arguments[0].contains(top);`,
        found,
      );
      return uncovered ? found : null;
    },
    limitMs,
    `the button "${name}" to be pressable`,
  );
  await button.click();
}

/** The text of a window's page, as a user reads it. */
export function pageText(fenk, label) {
  return fenk.run(label, 'return document.body.innerText');
}

/** Waits until a window's page shows text matching `pattern`; answers the page's text. */
export function waitForText(fenk, label, pattern, limitMs = 10_000) {
  return fenk.waitUntil(
    async () => {
      const text = await pageText(fenk, label);
      return pattern.test(text) ? text : null;
    },
    limitMs,
    `the ${label} window to show ${pattern}`,
  );
}
