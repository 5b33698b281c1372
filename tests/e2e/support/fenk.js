// Drives the real Fenk program through WebKitWebDriver: one driver, one program and one
// WebDriver session per test file, each with application-data and runtime folders of
// its own. The display and the session bus come from the caller (scripts/e2e runs the
// files under Xvfb and dbus-run-session).

import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Builder } from 'selenium-webdriver';

export const program = resolve(process.env.FENK_PROGRAM ?? join(import.meta.dirname, '../../../build/release/src/fenk'));

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.unref();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function waitForDriver(port, limitMs) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    try {
      const answer = await fetch(`http://127.0.0.1:${port}/status`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error('WebKitWebDriver did not start');
}

/** Stored settings with the floating F switched on and nothing else that acts on its own. */
export const FLOATING_F_SETTINGS = {
  conflictStrategy: 'prompt',
  speedCapMbps: 0,
  autoSanitize: false,
  runOnStartup: false,
  notificationSounds: false,
  floatingFEnabled: true,
};

/** Writes the settings a test starts the program with, where the program keeps them. */
export function writeStoredSettings(env, settings) {
  const data = join(env.XDG_DATA_HOME, 'com.fenk.app');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'settings.json'), JSON.stringify(settings));
}

/**
 * Starts the driver and the program; answers the session with its helpers.
 * `prepare(env, root)` runs once the session's folders exist, before the program
 * starts, and answers the program's launch arguments (after --automation). `root`
 * starts the program again on the folders of a session stopped with `keepFolders`.
 */
export async function startFenk({ prepare, root: reused } = {}) {
  const root = reused ?? mkdtempSync(join(tmpdir(), 'fenk-e2e-'));
  const env = {
    ...process.env,
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    // Desktop preferences from a file of the session's own (below).
    GSETTINGS_BACKEND: 'keyfile',
  };
  for (const folder of ['home', 'data', 'config', 'cache', 'runtime']) mkdirSync(join(root, folder), { recursive: true });
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  // GTK's file chooser opens in the program's working folder instead of "Recent", whose
  // location entry does not take a typed folder when folders are chosen.
  mkdirSync(join(env.XDG_CONFIG_HOME, 'glib-2.0', 'settings'), { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME, 'glib-2.0', 'settings', 'keyfile'),
    "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n",
  );

  const launchArguments = prepare ? await prepare(env, root) : [];

  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let driverErrors = '';
  driverProcess.stderr.on('data', (chunk) => (driverErrors += chunk));
  await waitForDriver(port, 10_000);

  // The browser's name is the application name the program gives its automation
  // session.
  const capabilities = {
    browserName: 'Fenk',
    'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...(launchArguments ?? [])] },
  };
  const started = Date.now();
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities(capabilities)
    .build();
  const fenk = new FenkSession({ driver, driverProcess, env, root, started, driverErrors: () => driverErrors });
  fenk.programs = childrenOf(driverProcess.pid);
  await fenk.waitForBothPages();
  return fenk;
}

export class FenkSession {
  constructor({ driver, driverProcess, env, root, started, driverErrors }) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.env = env;
    this.root = root;
    this.started = started;
    this.driverErrors = driverErrors;
    this.handles = new Map();
    this.programs = [];
  }

  get dataDir() {
    return join(this.env.XDG_DATA_HOME, 'com.fenk.app');
  }

  /** Both windows' pages hosted and loaded; maps each label to its WebDriver handle. */
  async waitForBothPages(limitMs = 15_000) {
    const deadline = Date.now() + limitMs;
    while (Date.now() < deadline) {
      for (const handle of await this.driver.getAllWindowHandles()) {
        await this.driver.switchTo().window(handle);
        const label = await this.driver.executeScript(
          'return document.readyState === "complete" && window.__FENK_HOST__ ? window.__FENK_HOST__.label : null',
        );
        if (label) this.handles.set(label, handle);
      }
      if (this.handles.has('main') && this.handles.has('quick-route')) return;
      await sleep(50);
    }
    throw new Error(`the windows did not load: ${[...this.handles.keys()].join(', ')}`);
  }

  async in(label) {
    await this.driver.switchTo().window(this.handles.get(label));
    return this.driver;
  }

  /** Runs a script in a window's page. */
  async run(label, script, ...args) {
    return (await this.in(label)).executeScript(script, ...args);
  }

  /** Calls a program command from a window's page: {ok, value} or {ok: false, error}. */
  async invoke(label, command, args = {}) {
    const driver = await this.in(label);
    return driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__FENK_HOST__.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error }));`,
      command,
      args,
    );
  }

  /** Starts recording an event in a window's page. */
  async record(label, event) {
    await this.run(
      label,
      `const event = arguments[0];
       window.__heard = window.__heard || {};
       window.__stops = window.__stops || {};
       if (window.__stops[event]) window.__stops[event]();
       const heard = (window.__heard[event] = []);
       window.__stops[event] = window.__FENK_HOST__.listen(event, (payload) => heard.push(payload));`,
      event,
    );
  }

  async heard(label, event) {
    return this.run(label, 'return (window.__heard && window.__heard[arguments[0]]) || []', event);
  }

  async waitUntil(check, limitMs = 5_000, what = 'a condition') {
    return waitFor(check, limitMs, what);
  }

  /** Runs the program a second time, as a user would, and answers its exit code. */
  secondLaunch(args, limitMs = 10_000) {
    return new Promise((done, fail) => {
      const child = spawn(program, args, { env: this.env, stdio: 'ignore' });
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        fail(new Error('the second launch did not end'));
      }, limitMs);
      child.on('exit', (code) => {
        clearTimeout(timer);
        done(code);
      });
    });
  }

  /** Ends the program; `keepFolders` leaves its folders for a next start on them. */
  async stop({ keepFolders = false } = {}) {
    // The program with its web and network processes. The driver ends them, but now
    // and then leaves the program running (it lives on in the tray), holding the
    // driver's standard error and with it this test file open; and they write the
    // pages' data as they end, so the folders are removed once they are gone.
    const programs = [...this.programs, ...this.programs.flatMap(({ pid }) => descendantsOf(pid))];
    try {
      // A driver stuck on an earlier call may never answer: the processes are ended below anyway.
      await Promise.race([this.driver.quit(), sleep(10_000, undefined, { ref: false })]);
    } catch {
      // the program may already have ended
    }
    this.driverProcess.kill('SIGTERM');
    const deadline = Date.now() + 5_000;
    while (programs.some(isRunning) && Date.now() < deadline) await sleep(50);
    for (const { pid } of programs.filter(isRunning)) process.kill(pid, 'SIGKILL');
    this.driverProcess.stderr.destroy();
    if (keepFolders) return;
    rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

/** A process's state letter, parent and start time, or null once it is gone. */
function processStat(pid) {
  try {
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { state: fields[0], ppid: Number(fields[1]), startTime: fields[19] };
  } catch {
    return null;
  }
}

/** A process's children, each with its start time so that a reused id is not taken for it. */
function childrenOf(parent) {
  const children = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = processStat(name);
    if (stat?.ppid === parent) children.push({ pid: Number(name), startTime: stat.startTime });
  }
  return children;
}

function descendantsOf(parent) {
  const children = childrenOf(parent);
  return [...children, ...children.flatMap(({ pid }) => descendantsOf(pid))];
}

function isRunning({ pid, startTime }) {
  const stat = processStat(pid);
  return stat !== null && stat.state !== 'Z' && stat.startTime === startTime;
}

/** Polls `check` until it answers something truthy, which it answers; fails after `limitMs`. */
export async function waitFor(check, limitMs, what) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/** Runs a command and answers its standard output. */
export function runTool(command, args) {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.stderr.on('data', (chunk) => (err += chunk));
    child.on('exit', (code) => (code === 0 ? done(out) : fail(new Error(`${command} failed: ${err}`))));
  });
}
