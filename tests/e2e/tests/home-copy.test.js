// The main road on Home, as a user travels it: files and a folder staged through the
// system's own file chooser, a press on a destination dock, the copy's end shown, and
// then on disk: every file at the destination byte for byte, nothing left over, and the
// copy's entry in history.jsonl; then the History view lists it and opens its folder.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startFenk } from '../support/fenk.js';
import { installStandInFileManager } from '../support/file-manager.js';
import { filesBelow, writeFiles } from '../support/files.js';
import { copyWithDock, showDestinationDock, stageThroughChooser } from '../support/home.js';

let fenk;
let outbox;
let destination;
let openedFolders;

// Small files with known bytes; a name with a space and a folder inside a folder.
const SOURCES = {
  'notes.txt': 'first line\nsecond line\n',
  'Quarterly report.pdf': Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x10, 0x80, 0x0a]),
  'Album/cover.png': Buffer.alloc(70_000, 0xa5),
  'Album/2026/spring day.jpg': Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 31) % 256)),
};

before(async () => {
  fenk = await startFenk({
    prepare: (env, root) => {
      openedFolders = installStandInFileManager(env, root);
      return [];
    },
  });
  outbox = join(fenk.root, 'home', 'Outbox');
  destination = join(fenk.root, 'home', 'Backup');
  writeFiles(outbox, SOURCES);
  mkdirSync(destination);
});
after(async () => {
  await fenk?.stop();
});

test('files staged through the file chooser and copied with a press on a dock arrive whole and are recorded', async () => {
  await showDestinationDock(fenk, destination);
  // Ctrl+O adds files, Ctrl+Shift+O a folder; each opens the file chooser.
  const staged = [join(outbox, 'Quarterly report.pdf'), join(outbox, 'notes.txt'), join(outbox, 'Album')];
  await stageThroughChooser(fenk, destination, [
    { path: staged[0] },
    { path: staged[1] },
    { path: staged[2], folder: true },
  ]);
  const title = await copyWithDock(fenk, destination, /copied to Backup/);
  assert.match(title, /4 files copied to Backup/);

  // Every file, byte for byte, and nothing else: no staging file stayed behind.
  assert.deepEqual(filesBelow(destination), Object.keys(SOURCES).sort());
  for (const [name, bytes] of Object.entries(SOURCES)) {
    assert.deepEqual(readFileSync(join(destination, name)), Buffer.from(bytes), name);
  }
  assert.deepEqual(filesBelow(outbox), Object.keys(SOURCES).sort(), 'the sources are untouched');

  // The front end writes the history entry after the end event.
  const historyFile = join(fenk.dataDir, 'history.jsonl');
  const lines = await fenk.waitUntil(
    () => {
      if (!existsSync(historyFile)) return null;
      const written = readFileSync(historyFile, 'utf8').split('\n').filter((line) => line !== '');
      return written.length > 0 ? written : null;
    },
    10_000,
    'the history entry',
  );
  assert.equal(lines.length, 1, lines.join('\n'));
  const entry = JSON.parse(lines[0]);
  // No error message for a copy without an error; the program attaches its own record of
  // the copy's failed files, none here.
  assert.deepEqual(Object.keys(entry), [
    'id', 'timestamp', 'sources', 'destination', 'totalFiles', 'filesCopied', 'filesSkipped',
    'filesErrored', 'totalBytes', 'elapsedSecs', 'avgSpeedMbps', 'privacyGuardEnabled', 'outcome', 'receipt',
    'nativeFailed',
  ]);
  const totalBytes = Object.values(SOURCES).reduce((sum, bytes) => sum + Buffer.from(bytes).length, 0);
  assert.deepEqual(
    {
      sources: entry.sources,
      destination: entry.destination,
      totalFiles: entry.totalFiles,
      filesCopied: entry.filesCopied,
      filesSkipped: entry.filesSkipped,
      filesErrored: entry.filesErrored,
      totalBytes: entry.totalBytes,
      privacyGuardEnabled: entry.privacyGuardEnabled,
      outcome: entry.outcome,
    },
    {
      sources: staged,
      destination,
      totalFiles: 4,
      filesCopied: 4,
      filesSkipped: 0,
      filesErrored: 0,
      totalBytes,
      privacyGuardEnabled: false,
      outcome: 'copied',
    },
  );
  assert.equal(entry.timestamp, Math.floor(entry.id / 1000));
  assert.deepEqual([entry.receipt.destination, entry.receipt.sources], [destination, staged]);
  assert.deepEqual(entry.nativeFailed, { destination, symlinkMode: false, privacyGuard: false, entries: [] });
});

test('History lists the finished copy and opens its folder in the file manager', async () => {
  const driver = await fenk.in('main');
  await driver.findElement(By.xpath('//div[@aria-label="Views"]/button[normalize-space()="History"]')).click();
  const card = await fenk.waitUntil(
    async () => (await driver.findElements(By.xpath('//button[normalize-space()="Open folder"]/..')))[0],
    10_000,
    'the copy in History',
  );
  const text = await card.getAttribute('textContent');
  assert.ok(text.includes('4 files → Backup'), text);
  assert.ok(text.includes(destination), text);

  await card.findElement(By.xpath('./button[normalize-space()="Open folder"]')).click();
  const opened = await fenk.waitUntil(() => (openedFolders().length ? openedFolders() : null), 10_000, 'the file manager');
  assert.deepEqual(opened, [destination]);
});
