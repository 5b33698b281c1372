// A ClamAV daemon of the test file's own, as the native tests start theirs: clamd in the
// foreground with its settings, socket and one-line signature database (a run of the
// EICAR test file's bytes) in a new private folder under the temporary folder, where the
// socket's path stays short. It never updates and never reaches the network. The program
// finds it through the test hook FENK_TEST_CLAMD_CONF, which names its clamd.conf.

import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

/** The EICAR anti-virus test file: 68 bytes every antivirus detects, harmless. */
export const EICAR = 'X5O!P%@AP[4\\PZX54(P^)7CC)7}$' + 'EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*';

function findClamd() {
  for (const candidate of ['/usr/sbin/clamd', '/usr/local/sbin/clamd']) {
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  throw new Error('clamd is not installed (package clamav-daemon)');
}

/** Asks the daemon one question (PING); answers its reply without the closing NUL, or null. */
function ask(socketPath, question) {
  return new Promise((done) => {
    const socket = connect(socketPath);
    let reply = '';
    socket.setTimeout(2_000, () => socket.destroy());
    socket.on('connect', () => socket.write(`z${question}\0`));
    socket.on('data', (chunk) => (reply += chunk));
    socket.on('error', () => done(null));
    socket.on('close', () => done(reply === '' ? null : reply.replace(/\0$/, '')));
  });
}

/** Starts the daemon and waits until it answers PING; answers {settingsFile, stop}. */
export async function startClamd(limitMs = 20_000) {
  const clamd = findClamd();
  const folder = mkdtempSync(join(tmpdir(), 'fenk-clamd-'));
  const settingsFile = join(folder, 'clamd.conf');
  const socketPath = join(folder, 'clamd.sock');
  const log = join(folder, 'clamd.log');
  mkdirSync(join(folder, 'db'));
  const signature = Buffer.from('EICAR-STANDARD-ANTIVIRUS-TEST-FILE').toString('hex');
  writeFileSync(join(folder, 'db', 'fenk.ndb'), `Fenk.Test.Eicar:0:*:${signature}\n`);
  // Limits above the check's own (64 MiB a file), so that the daemon checks every file
  // Fenk sends it whole.
  writeFileSync(
    settingsFile,
    [
      `LocalSocket ${socketPath}`,
      `DatabaseDirectory ${join(folder, 'db')}`,
      `TemporaryDirectory ${folder}`,
      `LogFile ${log}`,
      'Foreground yes',
      'StreamMaxLength 80M',
      'MaxFileSize 80M',
      'MaxScanSize 200M',
      'SelfCheck 0',
      '',
    ].join('\n'),
  );
  // setpriv makes it die with this process, even when the test file is killed.
  const daemon = spawn('setpriv', ['--pdeathsig', 'KILL', clamd, '-c', settingsFile], { stdio: 'ignore' });
  let ended = false;
  daemon.on('exit', () => (ended = true));

  const stop = async () => {
    if (!ended) {
      daemon.kill('SIGTERM');
      const deadline = Date.now() + 5_000;
      while (!ended && Date.now() < deadline) await sleep(20);
      if (!ended) daemon.kill('SIGKILL');
    }
    rmSync(folder, { recursive: true, force: true });
  };

  const deadline = Date.now() + limitMs;
  while ((await ask(socketPath, 'PING')) !== 'PONG') {
    if (ended || Date.now() > deadline) {
      let said = '';
      try {
        said = readFileSync(log, 'utf8');
      } catch {
        // it wrote nothing
      }
      await stop();
      throw new Error(`${ended ? 'clamd ended at start' : 'clamd did not answer in time'}: ${said}`);
    }
    await sleep(20);
  }
  return { settingsFile, stop };
}
