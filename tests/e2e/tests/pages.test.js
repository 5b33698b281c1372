// Both windows load the embedded front end under its policy and speak to the program
// through the bridge: commands, refusals and events.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startFenk } from '../support/fenk.js';

let fenk;
before(async () => {
  fenk = await startFenk();
});
after(async () => {
  await fenk?.stop();
});

test('the hidden quick-route window renders its root only once shown', async () => {
  const rendered = () => fenk.run('quick-route', 'return document.getElementById("root").childElementCount > 0');
  assert.equal(await rendered(), false, 'the hidden window rendered its root');
  await fenk.invoke('main', 'show_quick_route', { files: [], source: 'context_menu' });
  await fenk.waitUntil(rendered, 10_000, 'the quick-route window to render once shown');
  assert.equal((await fenk.invoke('main', 'hide_quick_route')).ok, true);
});

test('both windows load the application scheme with a frozen host object of their own label', async () => {
  for (const label of ['main', 'quick-route']) {
    const seen = await fenk.run(
      label,
      `const host = window.__FENK_HOST__;
       return { protocol: location.protocol, label: host.label, platform: host.platform,
                frozen: Object.isFrozen(host), replaced: (() => { try { window.__FENK_HOST__ = {}; } catch {} return window.__FENK_HOST__ !== host; })() };`,
    );
    assert.deepEqual(seen, { protocol: 'fenk:', label, platform: 'linux', frozen: true, replaced: false }, label);
  }
});

test('the content security policy refuses an inline script in both windows', async () => {
  for (const label of ['main', 'quick-route']) {
    const driver = await fenk.in(label);
    const outcome = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      let violated = null;
      document.addEventListener('securitypolicyviolation', (event) => { violated = event.violatedDirective; }, { once: true });
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(script);
      setTimeout(() => done({ ran: window.__inlineRan === true, violated }), 200);`);
    assert.equal(outcome.ran, false, label);
    assert.match(String(outcome.violated), /^script-src/, label);
  }
});

test('a command answers its value and a bad call its refusal', async () => {
  const presentation = await fenk.invoke('main', 'get_presentation');
  assert.equal(presentation.ok, true);
  assert.ok(['full', 'hidden'].includes(presentation.value.mode), JSON.stringify(presentation));

  const settings = await fenk.invoke('quick-route', 'get_settings');
  assert.equal(settings.ok, true);
  assert.equal(typeof settings.value, 'object');

  assert.deepEqual(await fenk.invoke('main', 'no_such_command'), { ok: false, error: 'Command no_such_command not found' });
  assert.deepEqual(await fenk.invoke('main', 'set_presentation', { mode: 'hidden', activate: true }), {
    ok: false,
    error: 'invalid args `mode` for command `set_presentation`: unknown variant `hidden`, expected `full` or `compact`',
  });
});

test('a malformed message is refused and the program goes on', async () => {
  const driver = await fenk.in('main');
  const refusal = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.fenk.postMessage('{"op":"invoke","command":1}').then(done, (error) => done('rejected: ' + error));`);
  assert.deepEqual(JSON.parse(refusal), { ok: false, error: 'the field `command` must be text' });
  const notText = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.fenk.postMessage({ op: 'close' }).then(done, (error) => done('rejected: ' + error));`);
  assert.deepEqual(JSON.parse(notText), { ok: false, error: 'a message must be JSON text' });
  assert.equal((await fenk.invoke('main', 'get_presentation')).ok, true);
});

test('an event emitted by one window reaches both, the sender included', async () => {
  await fenk.record('main', 'launcher-snapshot');
  await fenk.record('quick-route', 'launcher-snapshot');
  await fenk.run('quick-route', 'window.__FENK_HOST__.emit("launcher-snapshot", { copyKey: 7, files: ["/a"] })');
  for (const label of ['main', 'quick-route']) {
    const heard = await fenk.waitUntil(async () => {
      const payloads = await fenk.heard(label, 'launcher-snapshot');
      return payloads.length ? payloads : null;
    }, 5_000, `the event in ${label}`);
    assert.deepEqual(heard, [{ copyKey: 7, files: ['/a'] }], label);
  }
});

test('a path looked up on a mount that stopped answering holds neither window', { timeout: 60_000 }, async (t) => {
  const mountPoint = join(fenk.env.HOME, 'share');
  const image = join(fenk.root, 'share.img');
  mkdirSync(mountPoint, { recursive: true });
  try {
    execFileSync('truncate', ['-s', '16M', image]);
    execFileSync('mkntfs', ['-F', '-Q', '-q', image], { stdio: 'ignore' });
    execFileSync('ntfs-3g', [image, mountPoint]);
  } catch (error) {
    t.skip(`no volume of a stoppable file-system process here: ${error.message}`);
    return;
  }
  // The volume's own process, stopped: its file system answers nothing, as a network
  // share whose server went away. Let go of it whatever happens, also when the test
  // times out waiting on a window that the look-up holds.
  let volume = 0;
  t.after(() => {
    if (volume) process.kill(volume, 'SIGCONT');
    execFileSync('umount', [mountPoint]);
    rmSync(image, { force: true });
  });
  volume = Number(execFileSync('pgrep', ['-f', `ntfs-3g ${image} `]).toString().trim());
  process.kill(volume, 'SIGSTOP');
  await fenk.run(
    'quick-route',
    `window.__looked = 'waiting';
     window.__FENK_HOST__.stat(arguments[0]).then((found) => { window.__looked = found; }, (error) => { window.__looked = error; });`,
    join(mountPoint, 'Backup'),
  );
  // Before the look-up has an answer, both windows still answer.
  assert.equal((await fenk.invoke('main', 'get_presentation')).ok, true);
  assert.equal(await fenk.run('quick-route', 'return window.__looked'), 'waiting');

  process.kill(volume, 'SIGCONT');
  const looked = await fenk.waitUntil(
    async () => {
      const answer = await fenk.run('quick-route', 'return window.__looked');
      return answer === 'waiting' ? null : answer;
    },
    10_000,
    'the look-up to be answered once the volume answers again',
  );
  assert.equal(looked, 'No such file or directory (os error 2)');
});
